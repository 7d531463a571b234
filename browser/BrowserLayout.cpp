/*
 * Turns a size into the browser's panel rectangles, either as fixed fractions of the size or as
 * pixel bands. In both layouts the save panel and the add-collection menu take the library panel's
 * place.
 */
#include "browser/BrowserLayout.h"

BrowserLayout BrowserLayout::fractional (int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto box = [w, h] (float x, float y, float bw, float bh)
    {
        // Products in single precision, truncated toward zero.
        return juce::Rectangle<int> ((int) (x * w), (int) (y * h), (int) (bw * w), (int) (bh * h));
    };

    BrowserLayout l;
    l.macroSection = box (0.15f, 0.0f, 0.35f, 0.2f);
    l.patchInfo = box (0.5f, 0.0f, 0.5f, 0.2f);
    l.libraryPanel = box (0.0f, 0.2f, 1.0f, 0.7f);
    l.bottomBar = box (0.0f, 0.9f, 1.0f, 0.1f);
    l.savePanel = l.libraryPanel;
    l.addCollectionMenu = l.libraryPanel;
    l.logo = box (0.025f, 0.05f, 0.1f, 0.1f);
    l.border = { 0, 0, width, height };
    return l;
}

BrowserLayout BrowserLayout::pixels (int width, int height)
{
    // The 10-pixel frame comes off each side, then the top band gets up to 250 and the bar up to
    // 120, and the library gets what remains: at 1000 x 600 the inner 980 x 580 gives top 250, bar
    // 120 and library 210.
    const auto iw = juce::jmax (width - 20, 0);
    const auto ih = juce::jmax (height - 20, 0);
    const auto top = juce::jmin (ih, 250);
    const auto bar = juce::jmin (ih - top, 120);
    const auto middle = ih - top - bar;
    const auto logoBlock = juce::jmin (iw, 320);
    // Across the top band the logo block takes up to 320, the macros up to 800, and patch info the
    // rest.
    const auto macroBlock = juce::jmin (iw - logoBlock, 800);

    BrowserLayout l;
    l.libraryPanel = { 10, 10 + top, iw, middle };
    l.bottomBar = { 10, 10 + top + middle, iw, bar };
    l.logo = { 70, 70, juce::jmax (logoBlock - 120, 0), juce::jmax (top - 120, 0) };
    l.macroSection = { logoBlock + 40, 30, juce::jmax (macroBlock - 60, 0), juce::jmax (top - 40, 0) };
    l.patchInfo = { logoBlock + macroBlock + 30, 30, juce::jmax (iw - logoBlock - macroBlock - 40, 0), juce::jmax (top - 40, 0) };
    l.savePanel = l.libraryPanel;
    l.addCollectionMenu = l.libraryPanel;
    return l;
}
