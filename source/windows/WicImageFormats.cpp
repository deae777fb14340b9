// PNG and JPEG for the Windows build, on the Windows Imaging Component.
//
// Debian's framework package always takes PNG and JPEG from the system's libpng and libjpeg, and
// Debian ships no Windows builds of either. On Windows this file is compiled inside the graphics
// module in place of the framework's two loaders (cmake/WindowsImageCodecs.cmake), and gives the
// same results where the plug-in and its tests use them: the embedded background picture decodes
// to the pixels libpng gives on Linux (straight RGBA premultiplied by the framework's own pixel
// code), and images are written as 8-bit RGB or RGBA PNG. Writing JPEG is not needed.

#include <wincodec.h>

namespace juce
{
namespace WicImageCodec
{
// WIC is a COM library: it needs COM on the calling thread, which a host's thread may not have.
struct ScopedComInitialisation
{
    ScopedComInitialisation() : initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ScopedComInitialisation()
    {
        if (initialised)
            CoUninitialize();
    }
    const bool initialised;
};

static ComSmartPtr<IWICImagingFactory> createFactory()
{
    ComSmartPtr<IWICImagingFactory> factory;
    factory.CoCreateInstance(CLSID_WICImagingFactory);
    return factory;
}

// libpng's rule: an image has alpha if its pixel format can be transparent (an alpha channel
// or a transparent palette entry).
static bool formatHasAlpha(IWICImagingFactory& factory, const WICPixelFormatGUID& format)
{
    ComSmartPtr<IWICComponentInfo> info;
    if (FAILED(factory.CreateComponentInfo(format, info.resetAndGetPointerAddress())))
        return true;

    ComSmartPtr<IWICPixelFormatInfo2> pixelInfo;
    BOOL transparent = TRUE;
    if (info.QueryInterface(pixelInfo) == S_OK)
        pixelInfo->SupportsTransparency(&transparent);
    return transparent != FALSE;
}

static Image copyToImage(IWICBitmapSource& straightBgra, bool hasAlpha, int width, int height)
{
    const auto lineStride = static_cast<UINT>(width) * 4;
    HeapBlock<uint8> pixels(static_cast<size_t>(lineStride) * static_cast<size_t>(height));
    if (FAILED(straightBgra.CopyPixels(nullptr, lineStride, lineStride * static_cast<UINT>(height), pixels)))
        return {};

    Image image(hasAlpha ? Image::ARGB : Image::RGB, width, height, hasAlpha);
    image.getProperties()->set("originalImageHadAlpha", image.hasAlphaChannel());
    const Image::BitmapData destData(image, Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        const uint8* src = pixels + static_cast<size_t>(lineStride) * static_cast<size_t>(y);
        uint8* dest = destData.getLinePointer(y);

        for (int x = 0; x < width; ++x, src += 4, dest += destData.pixelStride)
        {
            if (image.hasAlphaChannel())
            {
                auto* pixel = reinterpret_cast<PixelARGB*>(dest);
                pixel->setARGB(src[3], src[2], src[1], src[0]);
                pixel->premultiply();
            }
            else
            {
                reinterpret_cast<PixelRGB*>(dest)->setARGB(0, src[2], src[1], src[0]);
            }
        }
    }
    return image;
}

// Decodes the first frame of whatever WIC recognises in the stream; an invalid Image on failure.
static Image decode(InputStream& in, bool alwaysOpaque)
{
    MemoryBlock data;
    in.readIntoMemoryBlock(data);
    if (data.isEmpty())
        return {};

    ScopedComInitialisation com;
    auto factory = createFactory();
    ComSmartPtr<IWICStream> stream;
    ComSmartPtr<IWICBitmapDecoder> decoder;
    ComSmartPtr<IWICBitmapFrameDecode> frame;
    if (factory == nullptr || FAILED(factory->CreateStream(stream.resetAndGetPointerAddress())) ||
        FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(data.getData()),
                                            static_cast<DWORD>(data.getSize()))) ||
        FAILED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.resetAndGetPointerAddress())) ||
        FAILED(decoder->GetFrame(0, frame.resetAndGetPointerAddress())))
        return {};

    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    if (FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&format)) || width == 0 ||
        height == 0 || width > 0x7fff || height > 0x7fff)
        return {};

    ComSmartPtr<IWICBitmapSource> straightBgra;
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame,
                                      straightBgra.resetAndGetPointerAddress())))
        return {};

    const bool hasAlpha = !alwaysOpaque && formatHasAlpha(*factory, format);
    return copyToImage(*straightBgra, hasAlpha, static_cast<int>(width), static_cast<int>(height));
}

// Fills one row of 8-bit B, G, R (and A) samples, unpremultiplied as libpng's writer is given them.
static void fillRow(const Image::BitmapData& srcData, int y, bool withAlpha, uint8* row)
{
    const uint8* src = srcData.getLinePointer(y);
    for (int x = 0; x < srcData.width; ++x, src += srcData.pixelStride)
    {
        if (withAlpha)
        {
            PixelARGB pixel(*reinterpret_cast<const PixelARGB*>(src));
            pixel.unpremultiply();
            *row++ = pixel.getBlue();
            *row++ = pixel.getGreen();
            *row++ = pixel.getRed();
            *row++ = pixel.getAlpha();
        }
        else
        {
            const auto* pixel = reinterpret_cast<const PixelRGB*>(src);
            *row++ = pixel->getBlue();
            *row++ = pixel->getGreen();
            *row++ = pixel->getRed();
        }
    }
}

static bool copyStreamTo(IStream& encoded, OutputStream& out)
{
    STATSTG stat{};
    if (FAILED(encoded.Stat(&stat, STATFLAG_NONAME)) || FAILED(encoded.Seek({}, STREAM_SEEK_SET, nullptr)))
        return false;

    HeapBlock<uint8> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    const auto size = static_cast<ULONG>(stat.cbSize.QuadPart);
    return SUCCEEDED(encoded.Read(bytes, size, &read)) && read == size && out.write(bytes, size);
}

static bool encodePng(const Image& image, OutputStream& out)
{
    const bool withAlpha = image.hasAlphaChannel();
    const int width = image.getWidth(), height = image.getHeight();
    const auto bytesPerPixel = static_cast<UINT>(withAlpha ? 4 : 3);
    const auto lineStride = static_cast<UINT>(width) * bytesPerPixel;

    HeapBlock<uint8> pixels(static_cast<size_t>(lineStride) * static_cast<size_t>(height));
    const Image::BitmapData srcData(image, Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
        fillRow(srcData, y, withAlpha, pixels + static_cast<size_t>(lineStride) * static_cast<size_t>(y));

    ScopedComInitialisation com;
    auto factory = createFactory();
    ComSmartPtr<IStream> encoded;
    ComSmartPtr<IWICBitmapEncoder> encoder;
    ComSmartPtr<IWICBitmapFrameEncode> frame;
    if (factory == nullptr ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, encoded.resetAndGetPointerAddress())) ||
        FAILED(
            factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.resetAndGetPointerAddress())) ||
        FAILED(encoder->Initialize(encoded, WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.resetAndGetPointerAddress(), nullptr)) ||
        FAILED(frame->Initialize(nullptr)) ||
        FAILED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))))
        return false;

    // The encoder may answer with another format than asked for; the rows are only valid for ours.
    const WICPixelFormatGUID wanted = withAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    WICPixelFormatGUID format = wanted;
    if (FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, wanted) ||
        FAILED(frame->WritePixels(static_cast<UINT>(height), lineStride,
                                  lineStride * static_cast<UINT>(height), pixels)) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit()))
        return false;

    return copyStreamTo(*encoded, out);
}
} // namespace WicImageCodec

//==============================================================================
PNGImageFormat::PNGImageFormat() {}
PNGImageFormat::~PNGImageFormat() {}

String PNGImageFormat::getFormatName()
{
    return "PNG";
}
bool PNGImageFormat::usesFileExtension(const File& f)
{
    return f.hasFileExtension("png");
}

bool PNGImageFormat::canUnderstand(InputStream& in)
{
    char header[4];
    return in.read(header, 4) == 4 && header[1] == 'P' && header[2] == 'N' && header[3] == 'G';
}

Image PNGImageFormat::decodeImage(InputStream& in)
{
    return WicImageCodec::decode(in, false);
}

bool PNGImageFormat::writeImageToStream(const Image& image, OutputStream& out)
{
    return image.isValid() && WicImageCodec::encodePng(image, out);
}

//==============================================================================
JPEGImageFormat::JPEGImageFormat() : quality(-1.0f) {}
JPEGImageFormat::~JPEGImageFormat() {}

void JPEGImageFormat::setQuality(const float newQuality)
{
    quality = newQuality;
}

String JPEGImageFormat::getFormatName()
{
    return "JPEG";
}
bool JPEGImageFormat::usesFileExtension(const File& f)
{
    return f.hasFileExtension("jpeg;jpg");
}

bool JPEGImageFormat::canUnderstand(InputStream& in)
{
    uint8 header[3];
    return in.read(header, 3) == 3 && header[0] == 0xff && header[1] == 0xd8 && header[2] == 0xff;
}

Image JPEGImageFormat::decodeImage(InputStream& in)
{
    // JPEG has no alpha: the framework's own loader gives an RGB image.
    return WicImageCodec::decode(in, true);
}

bool JPEGImageFormat::writeImageToStream(const Image&, OutputStream&)
{
    // Nothing in the product writes JPEG; saying so beats writing a file of another format.
    return false;
}
} // namespace juce
