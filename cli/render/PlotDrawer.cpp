/*
 * Draws a fixed-size picture that compares a file before and after shaping, and saves it as a PNG.
 * drawPlot is the entry point. It fills the three panels, then draws the header and the time grid,
 * and then picks one amplitude scale that both waveform panels share. It draws the input, then the
 * output with the input's outline laid over it, and last the per-column gain in decibels, which
 * gets its own range. Each panel reads the before and after WaveformOverview columns of
 * PlotContent and draws one pixel column per overview column, starting at the panel's left edge.
 * writePng throws processingFailure if the image cannot be written.
 */
#include "render/PlotDrawer.h"

#include "common/CliError.h"

#include <cmath>

namespace corvath::cli
{
namespace
{
namespace palette
{
const juce::Colour background{0xff14171c};
const juce::Colour panel{0xff1b1f26};
const juce::Colour grid{0xff2a303a};
const juce::Colour zeroLine{0xff3a4250};
const juce::Colour fullScale{0xff7a3b3b};
const juce::Colour text{0xffe8ebf0};
const juce::Colour mutedText{0xff8a93a3};
const juce::Colour input{0xff5b93c7};
const juce::Colour output{0xfff2a13b};
const juce::Colour boost{0xff5fc9a0};
const juce::Colour cut{0xffe0675f};
} // namespace palette

// The left margin leaves room for the decibel labels, which are drawn 60 px wide starting 70 px to
// the left of each panel.
constexpr int leftMargin = 96;
constexpr int rightMargin = 40;
// All the panels share x and width, so a column index lands at the same x in each. drawTimeGrid
// relies on this when it takes x from inputArea for all three panels.
const juce::Rectangle<int> headerArea{leftMargin, 18, plotWidth - leftMargin - rightMargin, 92};
const juce::Rectangle<int> inputArea{leftMargin, 124, plotWidth - leftMargin - rightMargin, 250};
const juce::Rectangle<int> outputArea{leftMargin, 392, plotWidth - leftMargin - rightMargin, 250};
const juce::Rectangle<int> gainArea{leftMargin, 660, plotWidth - leftMargin - rightMargin, 180};
// The gain panel ends at 660 + 180 = 840, so the time labels sit 8 px below it.
constexpr int timeLabelTop = 848;

// Below this the input is treated as silence: a ratio of two near-zero peaks is noise.
constexpr float silenceThreshold = 1.0e-6f;

juce::Font font(float height, bool bold = false)
{
    return juce::Font(height, bold ? juce::Font::bold : juce::Font::plain);
}

// Positive amplitudes go up from the panel's centre, and full scale reaches 6 px short of the
// edge. For example, a panel 250 px high has half = 119, so an amplitude equal to
// fullScaleAmplitude lands 119 px above the centre.
float amplitudeToY(float amplitude, float fullScaleAmplitude, juce::Rectangle<int> area)
{
    const float half = static_cast<float>(area.getHeight()) * 0.5f - 6.0f;
    return static_cast<float>(area.getCentreY()) - amplitude / fullScaleAmplitude * half;
}

// The ratio of output peak to input peak is given in dB, with a floor of -200 dB when the output
// peak is zero. For example, a before peak of 0.5 and an after peak of 1.0 give about +6.02 dB.
std::optional<float> gainAt(const PlotContent& content, int column)
{
    const auto& before = content.before.column(column);
    if (before.peak < silenceThreshold)
        return std::nullopt;
    return juce::Decibels::gainToDecibels(content.after.column(column).peak / before.peak, -200.0f);
}

//==============================================================================
double timeStep(double durationSeconds)
{
    // The first step that gives at most 12 intervals wins. For example, 45 s gives 45 / 2 = 22.5,
    // which is too many, then 45 / 5 = 9, so the step is 5 s. Durations beyond 12 × 3600 s fall
    // through to 7200 s.
    for (double step : {0.01, 0.02, 0.05, 0.1,  0.2,   0.25,  0.5,   1.0,   2.0,    5.0,
                        10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0})
        if (durationSeconds / step <= 12.0)
            return step;
    return 7200.0;
}

juce::String timeLabel(double seconds, double step)
{
    // Steps of a minute or more are shown as minutes and seconds, so 125 s becomes "2:05".
    if (step >= 60.0)
    {
        const int whole = juce::roundToInt(seconds);
        return juce::String(whole / 60) + ":" + juce::String(whole % 60).paddedLeft('0', 2);
    }
    const int decimals = step >= 1.0 ? 0 : (step >= 0.1 ? 1 : 2);
    return juce::String(seconds, decimals) + " s";
}

void drawTimeGrid(juce::Graphics& g, const PlotContent& content)
{
    // Nothing is drawn for a zero or negative duration, which also keeps the division below from
    // dividing by zero.
    if (content.durationSeconds <= 0.0)
        return;

    const double step = timeStep(content.durationSeconds);
    g.setFont(font(14.0f));
    // The small tolerance lets a line that falls exactly at the end still be drawn after repeated
    // floating-point additions.
    for (double seconds = 0.0; seconds <= content.durationSeconds + 1.0e-9; seconds += step)
    {
        const float x = static_cast<float>(inputArea.getX()) +
                        static_cast<float>(seconds / content.durationSeconds * inputArea.getWidth());
        g.setColour(palette::grid);
        for (auto area : {inputArea, outputArea, gainArea})
            g.drawVerticalLine(juce::roundToInt(x), static_cast<float>(area.getY()),
                               static_cast<float>(area.getBottom()));

        g.setColour(palette::mutedText);
        g.drawText(timeLabel(seconds, step), juce::roundToInt(x) - 40, timeLabelTop, 80, 20,
                   juce::Justification::centred);
    }
}

//==============================================================================
void drawPanelLabel(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label)
{
    g.setColour(palette::text.withAlpha(0.85f));
    g.setFont(font(15.0f, true));
    g.drawText(label, area.reduced(12, 8).removeFromTop(20), juce::Justification::topLeft);
}

// Lines at whole 6 dB steps below full scale, as many as fit without crowding the centre.
void drawAmplitudeScale(juce::Graphics& g, juce::Rectangle<int> area, float fullScaleAmplitude)
{
    constexpr float minimumSpacing = 22.0f;
    g.setFont(font(13.0f));
    // This starts far above the panel so that the first line always passes the spacing test.
    float previousY = -1000.0f;
    // The loop walks down from 0 dB in 6 dB steps, skips levels above full scale, and stops at the
    // first line that would come within 22 px of the centre or of the line before it. For example,
    // with a height of 250 and a full scale of 1.1, 0 dB sits 108 px above the centre, -6 dB 54 px
    // and -12 dB 27 px, and then -18 dB, at 13.6 px, stops the loop.
    for (int decibels = 0; decibels >= -96; decibels -= 6)
    {
        const float amplitude = juce::Decibels::decibelsToGain(static_cast<float>(decibels));
        if (amplitude > fullScaleAmplitude)
            continue;
        const float y = amplitudeToY(amplitude, fullScaleAmplitude, area);
        const float centre = static_cast<float>(area.getCentreY());
        if (centre - y < minimumSpacing || y - previousY < minimumSpacing)
            break;
        previousY = y;

        // Each level is mirrored below the centre for the negative half of the wave.
        for (const float lineY : {y, 2.0f * centre - y})
        {
            g.setColour(decibels == 0 ? palette::fullScale : palette::grid);
            g.drawHorizontalLine(juce::roundToInt(lineY), static_cast<float>(area.getX()),
                                 static_cast<float>(area.getRight()));
            g.setColour(palette::mutedText);
            g.drawText(juce::String(decibels) + " dB", area.getX() - 70, juce::roundToInt(lineY) - 8, 60, 16,
                       juce::Justification::centredRight);
        }
    }
    // The centre line is drawn last so that it lies over the grid lines.
    g.setColour(palette::zeroLine);
    g.drawHorizontalLine(area.getCentreY(), static_cast<float>(area.getX()),
                         static_cast<float>(area.getRight()));
}

void drawWaveform(juce::Graphics& g, const WaveformOverview& overview, juce::Rectangle<int> area,
                  float fullScaleAmplitude, juce::Colour colour)
{
    g.setColour(colour);
    for (int column = 0; column < overview.numColumns(); ++column)
    {
        const auto& extremes = overview.column(column);
        const float top = amplitudeToY(extremes.maximum, fullScaleAmplitude, area);
        const float bottom = amplitudeToY(extremes.minimum, fullScaleAmplitude, area);
        // Each column is at least 1 px tall, so flat or silent stretches still show.
        g.fillRect(static_cast<float>(area.getX() + column), top, 1.0f, std::max(bottom - top, 1.0f));
    }
}

// The input's outline over the output shows at a glance where the attacks grew.
void drawOutline(juce::Graphics& g, const WaveformOverview& overview, juce::Rectangle<int> area,
                 float fullScaleAmplitude, juce::Colour colour)
{
    // The maximum and minimum envelopes are stroked as two separate lines, each started at column
    // 0; an overview with no columns leaves both paths empty.
    juce::Path upper, lower;
    for (int column = 0; column < overview.numColumns(); ++column)
    {
        const auto& extremes = overview.column(column);
        const float x = static_cast<float>(area.getX() + column) + 0.5f;
        const float top = amplitudeToY(extremes.maximum, fullScaleAmplitude, area);
        const float bottom = amplitudeToY(extremes.minimum, fullScaleAmplitude, area);
        if (column == 0)
        {
            upper.startNewSubPath(x, top);
            lower.startNewSubPath(x, bottom);
        }
        else
        {
            upper.lineTo(x, top);
            lower.lineTo(x, bottom);
        }
    }
    g.setColour(colour);
    g.strokePath(upper, juce::PathStrokeType(1.2f));
    g.strokePath(lower, juce::PathStrokeType(1.2f));
}

void drawLegend(juce::Graphics& g, juce::Rectangle<int> area)
{
    // The legend sits at the right end of the panel's top strip; 330 matches the two entry widths,
    // 100 + 230.
    auto row = area.reduced(12, 8).removeFromTop(20).removeFromRight(330);
    g.setFont(font(14.0f));
    const auto entry = [&](juce::Colour colour, const juce::String& label, int width)
    {
        auto slot = row.removeFromLeft(width);
        g.setColour(colour);
        g.fillRoundedRectangle(slot.removeFromLeft(14).withSizeKeepingCentre(14, 6).toFloat(), 2.0f);
        g.setColour(palette::mutedText);
        g.drawText(label, slot.withTrimmedLeft(6), juce::Justification::centredLeft);
    };
    entry(palette::output, "shaped", 100);
    entry(palette::input, "original outline", 230);
}

//==============================================================================
struct DecibelRange
{
    float bottom;
    float top;
    float step;
};

DecibelRange gainRange(const PlotContent& content)
{
    // Both bounds start at 0 so that the range always includes 0 dB.
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int column = 0; column < content.before.numColumns(); ++column)
    {
        // Silent and non-finite gains are left out of the range.
        if (const auto gain = gainAt(content, column); gain && std::isfinite(*gain))
        {
            lowest = std::min(lowest, *gain);
            highest = std::max(highest, *gain);
        }
    }
    // For example, gains from -4.2 to +7.8 span 12 dB, so the step is 3. That gives top = ceil(8.3
    // / 3) × 3 = 9 and bottom = floor(-4.7 / 3) × 3 = -6. When every gain is 0 the range is -3 to
    // +3, so it never has zero height, and decibelsToY never divides by zero.
    const float step = highest - lowest > 30.0f ? 12.0f : (highest - lowest > 15.0f ? 6.0f : 3.0f);
    const float top = std::max(std::ceil((highest + 0.5f) / step) * step, step);
    const float bottom = std::floor((lowest - 0.5f) / step) * step;
    return {std::min(bottom, 0.0f), top, step};
}

float decibelsToY(float decibels, const DecibelRange& range, juce::Rectangle<int> area)
{
    // The 8 px inset keeps the end lines off the panel's edges, and out-of-range values are
    // clamped to the inset edges.
    const auto inner = area.reduced(0, 8).toFloat();
    const float proportion =
        (juce::jlimit(range.bottom, range.top, decibels) - range.bottom) / (range.top - range.bottom);
    return inner.getBottom() - proportion * inner.getHeight();
}

void drawGainScale(juce::Graphics& g, const DecibelRange& range, juce::Rectangle<int> area)
{
    g.setFont(font(13.0f));
    // Both bounds are whole multiples of the step, so the lines land on whole steps, and the
    // tolerance keeps the top line despite float accumulation.
    for (float decibels = range.bottom; decibels <= range.top + 0.01f; decibels += range.step)
    {
        const int y = juce::roundToInt(decibelsToY(decibels, range, area));
        g.setColour(decibels == 0.0f ? palette::zeroLine : palette::grid);
        g.drawHorizontalLine(y, static_cast<float>(area.getX()), static_cast<float>(area.getRight()));
        g.setColour(palette::mutedText);
        const auto label = (decibels > 0.0f ? "+" : "") + juce::String(juce::roundToInt(decibels)) + " dB";
        g.drawText(label, area.getX() - 70, y - 8, 60, 16, juce::Justification::centredRight);
    }
}

void drawGain(juce::Graphics& g, const PlotContent& content, juce::Rectangle<int> area)
{
    const auto range = gainRange(content);
    drawGainScale(g, range, area);

    const float zeroY = decibelsToY(0.0f, range, area);
    // Each bar grows from the 0 dB line, up in the boost colour or down in the cut colour. A
    // translucent bar is drawn first, then a solid 2 px tick at the value itself.
    for (int column = 0; column < content.before.numColumns(); ++column)
    {
        const auto gain = gainAt(content, column);
        if (!gain)
            continue; // silence in: no gain to speak of
        const float y = decibelsToY(*gain, range, area);
        const auto colour = *gain >= 0.0f ? palette::boost : palette::cut;
        const float x = static_cast<float>(area.getX() + column);
        g.setColour(colour.withAlpha(0.45f));
        g.fillRect(x, std::min(y, zeroY), 1.0f, std::max(std::abs(zeroY - y), 1.0f));
        g.setColour(colour);
        g.fillRect(x, y - 1.0f, 1.0f, 2.0f);
    }
}

//==============================================================================
void drawHeader(juce::Graphics& g, const PlotContent& content)
{
    auto area = headerArea;
    g.setColour(palette::mutedText);
    g.setFont(font(14.0f, true));
    g.drawText("CORVATH TRANSIENT DESIGNER", area.removeFromTop(20), juce::Justification::centredLeft);

    auto titleRow = area.removeFromTop(40);
    g.setColour(palette::text);
    g.setFont(font(28.0f, true));
    // The title takes the left three fifths of the row and the statistics the rest; each is fitted
    // to a single line.
    g.drawFittedText(content.title, titleRow.removeFromLeft(titleRow.getWidth() * 3 / 5),
                     juce::Justification::centredLeft, 1);
    g.setColour(palette::text.withAlpha(0.9f));
    g.setFont(font(17.0f));
    g.drawFittedText(content.statistics, titleRow, juce::Justification::centredRight, 1);

    g.setColour(palette::mutedText);
    g.setFont(font(16.0f));
    g.drawFittedText(content.settings, area.removeFromTop(24), juce::Justification::centredLeft, 1);
}

float sharedFullScale(const PlotContent& content)
{
    // Both waveforms on one scale so that their heights compare, filling the panels with a
    // little headroom: a quiet file is still worth looking at.
    constexpr float headroom = 1.1f;
    // This floor keeps the full scale above zero for a silent file, since amplitudeToY divides by
    // it. For example, a largest peak of 0.5 gives a full scale of 0.55.
    constexpr float quietest = 0.001f;
    float largest = quietest;
    for (const auto* overview : {&content.before, &content.after})
        for (int column = 0; column < overview->numColumns(); ++column)
            largest = std::max(largest, overview->column(column).peak);
    return largest * headroom;
}
} // namespace

// This is the panel width in pixels. Each overview column becomes one pixel column, so this is how
// many columns fit inside a panel.
int plotColumns()
{
    return inputArea.getWidth();
}

// Each drawing step covers the ones before it. So the panels come first, then the grids, then the
// waveforms, then the outline over the output, and the labels last.
juce::Image drawPlot(const PlotContent& content)
{
    juce::Image image(juce::Image::RGB, plotWidth, plotHeight, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(palette::background);

    for (auto area : {inputArea, outputArea, gainArea})
    {
        g.setColour(palette::panel);
        g.fillRoundedRectangle(area.toFloat().expanded(4.0f), 6.0f);
    }

    drawHeader(g, content);
    drawTimeGrid(g, content);

    const float fullScaleAmplitude = sharedFullScale(content);
    drawAmplitudeScale(g, inputArea, fullScaleAmplitude);
    drawWaveform(g, content.before, inputArea, fullScaleAmplitude, palette::input);
    drawPanelLabel(g, inputArea, "INPUT");

    drawAmplitudeScale(g, outputArea, fullScaleAmplitude);
    drawWaveform(g, content.after, outputArea, fullScaleAmplitude, palette::output);
    drawOutline(g, content.before, outputArea, fullScaleAmplitude, palette::input.withAlpha(0.9f));
    drawPanelLabel(g, outputArea, "OUTPUT");
    drawLegend(g, outputArea);

    drawGain(g, content, gainArea);
    drawPanelLabel(g, gainArea, "GAIN APPLIED");
    return image;
}

void writePng(const juce::Image& image, const juce::File& file)
{
    // written is true only if the stream opened and the encoder succeeded. The status is read
    // after the flush so that write errors also surface, and the message names the file.
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    const bool written = stream.openedOk() && png.writeImageToStream(image, stream);
    stream.flush();
    if (!written || stream.getStatus().failed())
        throw processingFailure("cannot write the plot " + quoted(file) + ": " +
                                stream.getStatus().getErrorMessage());
}
} // namespace corvath::cli
