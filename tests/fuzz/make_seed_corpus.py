#!/usr/bin/env python3
"""Writes the seed corpus of the state fuzzer into tests/fuzz/corpus/.

The seeds are the blob a new processor saves and the malformed blobs a host or a damaged
project file can hand to setStateInformation. The fuzzer mutates from these, and the test
suite replays every file in the corpus, so a case added here is checked on every run.
Run it again after changing a case; files the fuzzer added to the corpus are kept.
"""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"
MAGIC = b"VC2!"
DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'
DEFAULTS = [("input", "0.0"), ("output", "0.0"), ("punch", "0.0"), ("release", "5.0"), ("speed", "0.0")]


def document(params, root="PARAMETERS"):
    children = "".join(
        f'<PARAM id="{pid}"/>' if value is None else f'<PARAM id="{pid}" value="{value}"/>'
        for pid, value in params
    )
    return f"{DECLARATION} <{root}>{children}</{root}>"


def blob(text, length=None):
    data = text.encode("utf-8")
    declared = len(data) if length is None else length
    return MAGIC + struct.pack("<i", declared) + data + b"\0"


def with_value(pid, value):
    return [(p, value if p == pid else v) for p, v in DEFAULTS]


default_blob = blob(document(DEFAULTS))
assert len(default_blob) == 231, len(default_blob)

SEEDS = {
    "default": default_blob,
    "eight-bytes": default_blob[:8],
    "empty": b"",
    "raw-xml-without-header": document(DEFAULTS).encode(),
    "length-zero": blob(document(DEFAULTS), 0),
    "length-negative": blob(document(DEFAULTS), -1),
    "length-larger-than-data": blob(document(DEFAULTS), 0x7FFFFFFF),
    "length-shorter-than-document": blob(document(DEFAULTS), 100),
    "truncated-document": default_blob[:150],
    "no-terminator": default_blob[:-1],
    "zero-byte-inside-text": default_blob[:60] + b"\0" + default_blob[61:],
    "lower-case-root": blob(document(DEFAULTS, "parameters")),
    "other-root": blob(document(DEFAULTS, "SETTINGS")),
    "malformed-xml": blob(f'{DECLARATION} <PARAMETERS><PARAM id="punch" value="50"</PARAMETERS>'),
    "punch-above-range": blob(document(with_value("punch", "500"))),
    "release-below-range": blob(document(with_value("release", "1"))),
    "input-off-step": blob(document(with_value("input", "3.14159"))),
    "value-missing": blob(document(with_value("speed", None))),
    "value-not-a-number": blob(document(with_value("output", "loud"))),
    "value-nan": blob(document(with_value("punch", "nan"))),
    "value-infinite": blob(document(with_value("release", "inf"))),
    "value-negative-infinite": blob(document(with_value("input", "-inf"))),
    "value-huge": blob(document(with_value("speed", "1e999"))),
    "value-denormal": blob(document(with_value("output", "1e-40"))),
    "child-missing": blob(document(DEFAULTS[1:])),
    "extra-child": blob(document(DEFAULTS + [("tempo", "120.0")])),
    "duplicate-child": blob(document(DEFAULTS + [("punch", "75.0")])),
    "nested-children": blob(
        f'{DECLARATION} <PARAMETERS><PARAM id="punch" value="40"><PARAM id="speed" value="60"/></PARAM>'
        "</PARAMETERS>"
    ),
    "invalid-utf8": blob(document(DEFAULTS)).replace(b"punch", b"p\xff\xfench"),
}

# Texts that hung or crashed the framework's XML reader, or slipped past a gate that listed what
# to refuse. Nesting and attributes are far past the gate's limits, yet small enough to mutate.
PUNCH = '<PARAM id="punch" value="50.0"/>'
HOSTILE = {
    "entity-rebuilds-processing-instruction":
        f'<!DOCTYPE PARAMETERS [<!ENTITY e "<A>&#60;?p?>x</A>">]><PARAMETERS>&e;{PUNCH}</PARAMETERS>',
    "entity-refers-to-itself":
        f'{DECLARATION} <!DOCTYPE PARAMETERS [<!ENTITY x "&&x;">]><PARAMETERS>&x;{PUNCH}</PARAMETERS>',
    "entities-expand-exponentially":
        f'{DECLARATION} <!DOCTYPE PARAMETERS [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">'
        f'<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;">]><PARAMETERS>&c;{PUNCH}</PARAMETERS>',
    "external-entity":
        f'{DECLARATION} <!DOCTYPE PARAMETERS [<!ENTITY f SYSTEM "file:///etc/hostname">]>'
        f'<PARAMETERS>&f;{PUNCH}</PARAMETERS>',
    "nested-2000-deep": f'{DECLARATION} <PARAMETERS>' + "<A>" * 2000 + "</A>" * 2000 + "</PARAMETERS>",
    "nested-2000-deep-unclosed": f'{DECLARATION} <PARAMETERS>' + "<A>" * 2000,
    "attributes-1000":
        f'{DECLARATION} <PARAMETERS><PARAM id="punch" value="50.0"'
        + "".join(f' a{i}=""' for i in range(1000)) + "/></PARAMETERS>",
    "reference-cut-in-attribute": f'{DECLARATION} <PARAMETERS><PARAM id="punch" value="&#x',
    "reference-cut-in-text": f'{DECLARATION} <PARAMETERS>{PUNCH}&#x',
    "processing-instruction-first": f'<?zz?><PARAMETERS>{PUNCH}</PARAMETERS>',
    "cdata": f'{DECLARATION} <PARAMETERS><![CDATA[x]]>{PUNCH}</PARAMETERS>',
}
SEEDS.update({name: blob(text) for name, text in HOSTILE.items()})
SEEDS["overlong-utf8-less-than"] = blob(
    f'{DECLARATION} <PARAMETERS>{PUNCH}</PARAMETERS>').replace(b"<PARAM ", b"\xc0\xbcPARAM ")
SEEDS["value-exponent-wraps"] = blob(document(with_value("punch", "1e4294967297")))
SEEDS["value-hexadecimal"] = blob(document(with_value("speed", "0x10")))

# Names with a colon: the framework's tree reader takes "base64:" attributes as binary data of the
# size their text announces, and a binary twin of "value" split what a parameter took from what a
# save wrote.
BINARY = {
    "binary-attribute-on-parameter":
        f'{DECLARATION} <PARAMETERS><PARAM id="punch" base64:x="-1." value="50.0"/></PARAMETERS>',
    "binary-attribute-on-root": f'{DECLARATION} <PARAMETERS base64:a="500000000.">{PUNCH}</PARAMETERS>',
    "binary-attribute-on-unknown-child":
        f'{DECLARATION} <PARAMETERS><X base64:a="500000000."/>{PUNCH}</PARAMETERS>',
    "binary-twin-of-value":
        f'{DECLARATION} <PARAMETERS><PARAM id="punch" base64:value="2.MA" value="50.0"/></PARAMETERS>',
    "namespaced-element": f'{DECLARATION} <PARAMETERS><x:PARAM id="speed" value="5"/>{PUNCH}</PARAMETERS>',
}
SEEDS.update({name: blob(text) for name, text in BINARY.items()})

# Accepted texts that the plug-in saves differently from how they came: children and values a
# restore adds, values rewritten, characters the writer escapes, text and comments it drops. Each
# must save into a state that restores into itself.
RESAVED = {
    "escaped-characters":
        f'{DECLARATION} <PARAMETERS note=\'"&gt;^`\t\r\n\u00e9\U0010ffff &amp;&#60;\'>{PUNCH}</PARAMETERS>',
    "parameter-id-by-references":
        f'{DECLARATION} <PARAMETERS><X id="p&#117;n&#x63;h" value="33.333" note="&quot;"/></PARAMETERS>',
    "parameters-without-values-among-attributes":
        f'{DECLARATION} <PARAMETERS><PARAM a="1" id="release" b="2"/><PARAM id="punch"/></PARAMETERS>',
    "duplicates-text-and-comments":
        f'{DECLARATION} <PARAMETERS>text<!-- c --><PARAM id="speed" value="10"/> more '
        f'<PARAM id="speed" value="20"><Y/>inner</PARAM><PARAM id="speed"/></PARAMETERS>',
    "off-grid-values": document([(p, "33.333") for p, _ in DEFAULTS]),
}
SEEDS.update({name: blob(text) for name, text in RESAVED.items()})


def main():
    CORPUS.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        (CORPUS / f"seed-{name}").write_bytes(data)
    print(f"wrote {len(SEEDS)} seeds to {CORPUS}")


if __name__ == "__main__":
    main()
