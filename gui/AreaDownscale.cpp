/*
 * Shrinks a rectangle of a picture by box-averaging in two separable passes. spansFor lists, for
 * each output column and each output row, the source samples it covers and their fractional
 * weights. downscaleByArea first sums weighted source rows into one row of per-column totals, then
 * weights those totals across each output pixel's columns.
 */
#include "gui/AreaDownscale.h"

#include <vector>

namespace zandrel::gui
{
namespace
{
/** One output cell's run of source samples along an axis, with their weights (summing to 1). */
struct Span
{
    int first = 0;
    std::vector<float> weights;
};

// For 5 source samples into 2 cells, step is 2.5: cell 0 takes samples 0, 1 and 2 at 0.4, 0.4 and
// 0.2, and cell 1 takes samples 2, 3 and 4 at 0.2, 0.4 and 0.4.
std::vector<Span> spansFor (int sourceLength, int length)
{
    std::vector<Span> spans ((size_t) length);
    const auto step = (double) sourceLength / (double) length;

    for (int i = 0; i < length; ++i)
    {
        const auto from = step * i;
        // Clamping keeps the last cell's end on the source's edge when step times the next index
        // rounds past it.
        const auto to = juce::jmin ((double) sourceLength, step * (i + 1));
        auto& span = spans[(size_t) i];
        span.first = (int) from;

        for (auto s = span.first; s < sourceLength && (double) s < to; ++s)
        {
            const auto covered = juce::jmin (to, (double) s + 1.0) - juce::jmax (from, (double) s);
            span.weights.push_back ((float) (covered / step));
        }
    }

    return spans;
}
} // namespace

juce::Image downscaleByArea (const juce::Image& source, juce::Rectangle<int> area, int width, int height)
{
    area = area.getIntersection (source.getBounds());

    if (! source.isValid() || area.isEmpty() || width <= 0 || height <= 0)
        return {};

    // Never enlarges: an area that fits both ways is copied as it is.
    if (width >= area.getWidth() && height >= area.getHeight())
        return source.getClippedImage (area).createCopy();

    // Only one axis may need shrinking; the other keeps the area's length, so each of its cells
    // takes one sample at weight 1.
    width = juce::jmin (width, area.getWidth());
    height = juce::jmin (height, area.getHeight());

    // Reading every line as PixelARGB needs ARGB data, whatever the source's format.
    auto argb = source.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData in (argb, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Image::BitmapData::readOnly);

    juce::Image result (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    const auto columns = spansFor (area.getWidth(), width);
    const auto rows = spansFor (area.getHeight(), height);

    // Rows first: one pass down every source column into a row of sums, then across.
    std::vector<float> rowSums ((size_t) area.getWidth() * 4);

    // The row sums are refilled for each output row, so memory stays one source row wide.
    for (int y = 0; y < height; ++y)
    {
        std::fill (rowSums.begin(), rowSums.end(), 0.0f);
        const auto& rowSpan = rows[(size_t) y];

        for (size_t k = 0; k < rowSpan.weights.size(); ++k)
        {
            const auto w = rowSpan.weights[k];
            const auto* line = reinterpret_cast<const juce::PixelARGB*> (in.getLinePointer (rowSpan.first + (int) k));

            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto& p = line[x];
                auto* sum = &rowSums[(size_t) x * 4];
                sum[0] += w * p.getAlpha();
                sum[1] += w * p.getRed();
                sum[2] += w * p.getGreen();
                sum[3] += w * p.getBlue();
            }
        }

        auto* target = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));

        for (int x = 0; x < width; ++x)
        {
            const auto& columnSpan = columns[(size_t) x];
            float a = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;

            for (size_t k = 0; k < columnSpan.weights.size(); ++k)
            {
                const auto w = columnSpan.weights[k];
                const auto* sum = &rowSums[(size_t) (columnSpan.first + (int) k) * 4];
                a += w * sum[0];
                r += w * sum[1];
                g += w * sum[2];
                b += w * sum[3];
            }

            const auto byte = [] (float v)
            { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v)); };
            // Rounding each weighted sum on its own can leave a colour one step above its alpha.
            const auto alpha = byte (a);
            // Premultiplied components never exceed their alpha.
            target[x].setARGB (alpha, juce::jmin (alpha, byte (r)), juce::jmin (alpha, byte (g)), juce::jmin (alpha, byte (b)));
        }
    }

    return result;
}
} // namespace zandrel::gui
