#include "BinaryData.h"
#include "editor/FocusRing.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

// The background picture and the window drawn over it. The knobs' white dots circle discs
// that only the picture draws, so picture and layout have to agree to the pixel. A
// snapshot of the whole window is written beside the test executable for review.

namespace
{
juce::Image backgroundPicture()
{
    return juce::ImageFileFormat::loadFrom(BinaryData::background_png,
                                           static_cast<size_t>(BinaryData::background_pngSize));
}

float warmth(juce::Colour colour)
{
    return static_cast<float>(colour.getRed()) - static_cast<float>(colour.getBlue());
}

/** Calls visit(x, y, coverage) for every pixel within `radius` of `around`, where coverage
    tells how much of the pixel a disc's amber rim covers: its warmth scaled so that the
    rim's own flat colour is 1 and the neutral greys around it 0. Blending is linear, so
    this is the rim's coverage, also after the window's half-size resampling. */
template <typename Visitor>
void visitRim(const juce::Image& image, juce::Point<float> around, float radius, Visitor visit)
{
    const auto square = juce::Rectangle<float>(around, around).expanded(radius).getSmallestIntegerContainer();
    const auto forEachPixel = [&](auto&& action)
    {
        for (int y = square.getY(); y < square.getBottom(); ++y)
            for (int x = square.getX(); x < square.getRight(); ++x)
                if (juce::Point<float>(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f)
                        .getDistanceFrom(around) <= radius)
                    action(x, y, image.getPixelAt(x, y));
    };
    float rimWarmth = 0.0f;
    forEachPixel([&](int, int, juce::Colour colour) { rimWarmth = std::max(rimWarmth, warmth(colour)); });
    forEachPixel([&](int x, int y, juce::Colour colour)
                 { visit(x, y, juce::jlimit(0.0f, 1.0f, warmth(colour) / rimWarmth)); });
}

float luminance(juce::Colour colour)
{
    return 0.299f * colour.getRed() + 0.587f * colour.getGreen() + 0.114f * colour.getBlue();
}

/** Inclusive pixel box of the pixels in `area` that pass `belongs`. */
template <typename Predicate>
juce::Rectangle<int> inkBox(const juce::Image& image, juce::Rectangle<int> area, Predicate belongs)
{
    int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (belongs(x, y, image.getPixelAt(x, y)))
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom);
}

/** Centre of the amber rim within `radius` of `around`, weighted by coverage, in continuous
    coordinates (pixel (x, y) covers x..x+1). */
juce::Point<float> rimCentre(const juce::Image& image, juce::Point<float> around, float radius)
{
    double sum = 0.0, sumX = 0.0, sumY = 0.0;
    visitRim(image, around, radius,
             [&](int x, int y, float coverage)
             {
                 sum += coverage;
                 sumX += coverage * (x + 0.5);
                 sumY += coverage * (y + 0.5);
             });
    return {static_cast<float>(sumX / sum), static_cast<float>(sumY / sum)};
}

/** Inclusive pixel box of the pixels at least half covered by the rim. */
juce::Rectangle<int> rimBox(const juce::Image& image, juce::Point<float> around, float radius)
{
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    visitRim(image, around, radius,
             [&](int x, int y, float coverage)
             {
                 if (coverage < 0.5f)
                     return;
                 left = std::min(left, x);
                 right = std::max(right, x);
                 top = std::min(top, y);
                 bottom = std::max(bottom, y);
             });
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom);
}

bool isWhite(juce::Colour colour)
{
    return colour.getRed() >= 250 && colour.getGreen() >= 250 && colour.getBlue() >= 250;
}

bool isClose(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

TEST(BackgroundPicture, IsAnOpaqueRgbaPngTwiceTheWindowSize)
{
    const auto* png = static_cast<const juce::uint8*>(static_cast<const void*>(BinaryData::background_png));
    ASSERT_GT(BinaryData::background_pngSize, 26);
    EXPECT_EQ(png[24], 8) << "bits per channel";
    EXPECT_EQ(png[25], 6) << "colour type RGBA";

    const auto picture = backgroundPicture();
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.getWidth(), 1600);
    EXPECT_EQ(picture.getHeight(), 800);
    int translucent = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            translucent += picture.getPixelAt(x, y).getAlpha() != 255 ? 1 : 0;
    EXPECT_EQ(translucent, 0);
}

void expectBox(juce::Rectangle<int> found, juce::Rectangle<int> expected, int tolerance)
{
    EXPECT_NEAR(found.getX(), expected.getX(), tolerance);
    EXPECT_NEAR(found.getY(), expected.getY(), tolerance);
    EXPECT_NEAR(found.getRight(), expected.getRight(), tolerance);
    EXPECT_NEAR(found.getBottom(), expected.getBottom(), tolerance);
}

TEST(BackgroundPicture, DiscsFillTheirPixelBoxes)
{
    const auto picture = backgroundPicture();
    // Inclusive image pixels x0, y0, x1, y1. Searching a little beyond each disc, but not as
    // far as the scale marks around it.
    const std::pair<const char*, juce::Rectangle<int>> discs[] = {
        {"punch", juce::Rectangle<int>::leftTopRightBottom(938, 333, 1241, 636)},
        {"speed", juce::Rectangle<int>::leftTopRightBottom(768, 524, 883, 639)},
        {"release", juce::Rectangle<int>::leftTopRightBottom(1295, 524, 1411, 639)},
    };
    for (const auto& [disc, expected] : discs)
    {
        SCOPED_TRACE(disc);
        const auto centre =
            juce::Point<float>(static_cast<float>(expected.getX() + expected.getRight() + 1),
                               static_cast<float>(expected.getY() + expected.getBottom() + 1)) /
            2.0f;
        const auto reach = static_cast<float>(expected.getWidth()) / 2.0f + 8.0f;
        expectBox(rimBox(picture, centre, reach), expected, 0);
    }
}

TEST(BackgroundPicture, ReadoutCaptionsFillTheirPixelBoxes)
{
    const auto picture = backgroundPicture();
    const std::pair<const char*, juce::Rectangle<int>> captions[] = {
        {"IN:", juce::Rectangle<int>::leftTopRightBottom(1320, 341, 1359, 366)},
        {"OUT:", juce::Rectangle<int>::leftTopRightBottom(1320, 400, 1388, 425)},
    };
    for (const auto& [caption, expected] : captions)
    {
        SCOPED_TRACE(caption);
        const auto found = inkBox(picture, expected.expanded(10),
                                  [](int, int, juce::Colour colour) { return luminance(colour) >= 128.0f; });
        expectBox(found, expected, 1);
    }
}

TEST(BackgroundPicture, KnobCaptionsAreCentredUnderTheirDiscsBelowTheKnobs)
{
    const auto picture = backgroundPicture();
    // Disc centre x in image pixels, and the stretch of x that belongs to the caption.
    const std::tuple<const char*, float, int, int> cases[] = {
        {"SPEED", 826.0f, 700, 958}, {"PUNCH", 1090.0f, 958, 1222}, {"RELEASE", 1353.5f, 1222, 1500}};
    for (const auto& [caption, discCentre, from, to] : cases)
    {
        SCOPED_TRACE(caption);
        const auto found = inkBox(picture, juce::Rectangle<int>(from, 650, to - from, 60),
                                  [](int, int, juce::Colour colour) { return luminance(colour) >= 128.0f; });
        EXPECT_NEAR(found.getY(), 663, 1);
        EXPECT_NEAR(found.getBottom(), 695, 1);
        EXPECT_NEAR(static_cast<float>(found.getX() + found.getRight() + 1) / 2.0f, discCentre, 1.5f);
    }
}

TEST(BackgroundPicture, IsPlainDarkWhereTheControlsDrawText)
{
    const auto picture = backgroundPicture();
    // Window rectangles of the three knob text boxes and the two read-outs.
    const juce::Rectangle<int> textAreas[] = {
        {505, 146, 80, 20}, {373, 241, 80, 20}, {637, 241, 80, 20}, {716, 166, 65, 20}, {716, 195, 65, 20}};
    for (const auto& area : textAreas)
    {
        SCOPED_TRACE(area.toString());
        const auto first = picture.getPixelAt(area.getX() * 2, area.getY() * 2);
        EXPECT_LT(luminance(first), 40.0f);
        int uneven = 0;
        for (int y = area.getY() * 2; y < area.getBottom() * 2; ++y)
            for (int x = area.getX() * 2; x < area.getRight() * 2; ++x)
                uneven += isClose(picture.getPixelAt(x, y), first, 2) ? 0 : 1;
        EXPECT_EQ(uneven, 0);
    }
}

/** The window with some values set, rendered as the host would show it. */
class EditorSnapshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::pair<const juce::String&, float> values[] = {
            {punchID, 70.0f}, {speedID, 25.0f}, {releaseID, 150.0f}, {inputID, -6.0f}, {outputID, 3.5f}};
        for (const auto& [id, newValue] : values)
        {
            auto& parameter = *processor.parameters.getParameter(id);
            parameter.setValueNotifyingHost(parameter.convertTo0to1(newValue));
        }
        editor.reset(processor.createEditorIfNeeded());
        snapshot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);

        // What the editor paints by itself: the picture the controls draw over.
        background = juce::Image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g(background);
        editor->paint(g);
    }

    TarvikAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Image snapshot, background;
};

/** The rotary geometry of the framework's default look-and-feel for one knob. */
struct KnobGeometry
{
    explicit KnobGeometry(juce::Slider& slider)
    {
        const auto area = slider.getLookAndFeel().getSliderLayout(slider).sliderBounds + slider.getPosition();
        const auto drawn = area.toFloat().reduced(10.0f);
        centre = drawn.getCentre();
        const auto radius = std::min(drawn.getWidth(), drawn.getHeight()) / 2.0f;
        lineWidth = std::min(8.0f, radius * 0.5f);
        arcRadius = radius - lineWidth * 0.5f;
        const auto rotary = slider.getRotaryParameters();
        startAngle = rotary.startAngleRadians;
        endAngle = rotary.endAngleRadians;
        thumbAngle = startAngle + static_cast<float>(slider.valueToProportionOfLength(slider.getValue())) *
                                      (endAngle - startAngle);
    }

    juce::Point<float> onArc(float angle) const
    {
        return centre + juce::Point<float>(std::sin(angle), -std::cos(angle)) * arcRadius;
    }

    juce::Point<float> centre;
    float lineWidth, arcRadius, startAngle, endAngle, thumbAngle;
};

juce::Colour pixelAt(const juce::Image& image, juce::Point<float> point)
{
    return image.getPixelAt(static_cast<int>(std::floor(point.x)), static_cast<int>(std::floor(point.y)));
}

TEST_F(EditorSnapshot, IsWrittenForReviewAndCoversTheWindow)
{
    const juce::File file(CORVATH_EDITOR_SNAPSHOT);
    file.deleteFile();
    {
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(snapshot, stream));
    }
    EXPECT_GT(file.getSize(), 10000);

    // The framework's resampling at the picture's right edge leaves the last column at
    // alpha 253: nothing behind the window can show through.
    int seeThrough = 0;
    for (int y = 0; y < background.getHeight(); ++y)
        for (int x = 0; x < background.getWidth(); ++x)
            seeThrough += background.getPixelAt(x, y).getAlpha() < 250 ? 1 : 0;
    EXPECT_EQ(seeThrough, 0) << "the picture covers the whole window";
}

TEST_F(EditorSnapshot, KnobsAreWhiteDotsOverCentredDiscsWithoutArcs)
{
    // Disc radius in window pixels, from the picture's design.
    const std::pair<int, float> knobs[] = {{0, 76.0f}, {1, 29.0f}, {2, 29.25f}};
    for (const auto& [index, discRadius] : knobs)
    {
        auto& slider = dynamic_cast<juce::Slider&>(*editor->getChildComponent(index));
        SCOPED_TRACE(slider.getTextFromValue(slider.getValue()));
        const KnobGeometry knob(slider);

        const auto disc = rimCentre(snapshot, knob.centre, discRadius + 4.0f);
        EXPECT_LE(disc.getDistanceFrom(knob.centre), 1.5f)
            << disc.toString() << " vs " << knob.centre.toString();

        EXPECT_TRUE(isWhite(pixelAt(snapshot, knob.onArc(knob.thumbAngle))));

        // Along the whole travel, away from the thumb, nothing covers the picture.
        const auto thumbReach = (knob.lineWidth + 2.0f) / knob.arcRadius;
        int covered = 0, sampled = 0;
        for (auto angle = knob.startAngle; angle <= knob.endAngle; angle += 0.02f)
        {
            if (std::abs(angle - knob.thumbAngle) < thumbReach)
                continue;
            ++sampled;
            const auto point = knob.onArc(angle);
            covered += isClose(pixelAt(snapshot, point), pixelAt(background, point), 2) ? 0 : 1;
        }
        EXPECT_GT(sampled, 100);
        EXPECT_EQ(covered, 0);
    }
}

TEST_F(EditorSnapshot, ReadoutsShowWhiteTextInAWhiteFrame)
{
    for (const auto index : {3, 4})
    {
        const auto bounds = editor->getChildComponent(index)->getBounds();
        SCOPED_TRACE(bounds.toString());
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            EXPECT_TRUE(isWhite(snapshot.getPixelAt(x, bounds.getY())));

        // Text pixels are white, or white blended into the dark well: never coloured.
        int white = 0, coloured = 0;
        const auto inside = bounds.reduced(2);
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
            {
                const auto colour = snapshot.getPixelAt(x, y);
                white += isWhite(colour) ? 1 : 0;
                const auto chroma = std::max({colour.getRed(), colour.getGreen(), colour.getBlue()}) -
                                    std::min({colour.getRed(), colour.getGreen(), colour.getBlue()});
                coloured += chroma > 16 ? 1 : 0;
            }
        EXPECT_GT(white, 8);
        EXPECT_EQ(coloured, 0);
    }
}
/** Writes a snapshot beside the test executable, for review. */
void writeForReview(const juce::Image& image, const char* path)
{
    const juce::File file(path);
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
}

TEST_F(EditorSnapshot, KeyboardFocusOnPunchWearsAnAmberRingAndChangesNothingElse)
{
    // The punch knob turns in its area 460, 166, 170, 150 (centre 545, 241), over a disc of
    // radius 76; the ring's middle runs 3.5 pixels outside the area's inscribed circle.
    const juce::Point<float> centre{545.0f, 241.0f};
    const auto ringRadius = 78.5f;
    auto& punch = *editor->getChildComponent(0);

    punch.focusGained(juce::Component::focusChangedByTabKey);
    const auto focused = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    writeForReview(focused, CORVATH_EDITOR_FOCUS_SNAPSHOT);

    // The ring is the artwork's own amber: the colour of the disc's rim in the picture.
    juce::Colour rim;
    const auto picture = backgroundPicture();
    for (int y = 325; y < 345; ++y)
        if (warmth(picture.getPixelAt(1090, y)) > warmth(rim))
            rim = picture.getPixelAt(1090, y);
    EXPECT_TRUE(isClose(rim, corvath::focusRingColour, 4)) << rim.toDisplayString(false);

    int onRing = 0, amber = 0;
    for (float angle = 0.0f; angle < juce::MathConstants<float>::twoPi; angle += 0.01f)
    {
        ++onRing;
        const auto point = centre + juce::Point<float>(std::sin(angle), -std::cos(angle)) * ringRadius;
        amber += isClose(pixelAt(focused, point), corvath::focusRingColour, 40) ? 1 : 0;
    }
    EXPECT_GT(amber, onRing * 9 / 10) << amber << " of " << onRing;

    // Everywhere else, including the knob, its text box and the other controls, the window
    // is the one at rest.
    int changed = 0;
    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
        {
            const auto distance =
                juce::Point<float>(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f)
                    .getDistanceFrom(centre);
            if (std::abs(distance - ringRadius) > corvath::focusRingThickness)
                changed += focused.getPixelAt(x, y) == snapshot.getPixelAt(x, y) ? 0 : 1;
        }
    EXPECT_EQ(changed, 0);

    // Focus from a mouse click shows nothing: the window is the one at rest, pixel for pixel.
    punch.focusLost(juce::Component::focusChangedByMouseClick);
    punch.focusGained(juce::Component::focusChangedByMouseClick);
    const auto clicked = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    int differing = 0;
    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            differing += clicked.getPixelAt(x, y) == snapshot.getPixelAt(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);
}
} // namespace
