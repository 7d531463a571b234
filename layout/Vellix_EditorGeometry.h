#pragma once

#include "layout/Vellix_LayoutTable.h"

#include <juce_graphics/juce_graphics.h>

/** The editor shell's arithmetic: the reference sizes of the content, the window size that
    goes with a scale and a view, the limits, and the rectangles of the frame, header, footer,
    view and settings dialogue. Pure functions, so they are tested without a window.

    Everything is in the content's reference coordinates (2579 wide) unless a function takes
    the size it lays out.
*/
namespace Vellix_EditorGeometry
{
constexpr int referenceWidth = Vellix_LayoutTable::viewWidth;
constexpr int headerHeight = 73;
constexpr int fxSectionHeight = Vellix_LayoutTable::effectsStripHeight;
constexpr int mainSectionHeight = Vellix_LayoutTable::collapsedViewHeight;
constexpr int footerHeight = 40;
constexpr int referenceHeight = headerHeight + fxSectionHeight + mainSectionHeight + footerHeight; // 1608
constexpr int collapsedHeight = referenceHeight - fxSectionHeight; // 1233

constexpr int minimumWidth = 515;
constexpr int minimumHeight = 224;

/** The per-user window size before the user ever resized it. */
constexpr int defaultWindowWidth = 1185;
constexpr int defaultWindowHeight = 751;

/** Share of the display's user area the window may take (Reaper: less). */
constexpr double displayShare = 0.97;
constexpr double reaperDisplayShare = 0.92;

/** The content shown in one view: the whole reference area, or its upper part without the
    effects band. */
juce::Rectangle<int> getContentBounds (bool extended);

/** The window size that shows a view's content at the scale of the current width. The width
    is kept as it is (scaling the full-width content back would drift by a pixel for some
    widths); the height is the content's height at that scale, rounded. */
juce::Point<int> getWindowSizeForWidth (int currentWidth, bool extended);

/** Whether a window height shows content of this aspect ratio (width / height) at its width
    to within a pixel: such a size was reached by a resize that rounded the other way (a
    host's, or a drag of the bottom edge), and is kept as the user left it. */
bool keepsProportions (int windowWidth, int windowHeight, double aspectRatio);

/** The largest window: a share of the display's user area, or the reference size when no
    display is known (no X server). */
juce::Point<int> getMaximumWindowSize (juce::Rectangle<int> displayUserArea, bool isReaper);

/** The content scale of a window width. Always finite and positive. */
float getScaleForWidth (int windowWidth);

/** The plug-in frame: header along the top, footer along the bottom, each limited to the
    frame's height. */
struct FrameLayout
{
    juce::Rectangle<int> header, footer;
};

FrameLayout layoutFrame (int width, int height);

/** The view's place inside the container: the band between header and footer. */
juce::Rectangle<int> getViewBounds (int frameWidth, int frameHeight);

/** Header children (template and product header together). */
struct HeaderLayout
{
    juce::Rectangle<int> display, leftArea, rightArea, logo, favourite, browse, previous, next, save,
        settings, extend;
};

HeaderLayout layoutHeader (int width, int height);

/** The header's well behind heart, display and arrows. */
juce::Rectangle<float> getHeaderWell (const HeaderLayout& layout);

/** Footer children. The footer's right end, a square cell as wide as the footer is high, is
    left clear for the window's resize grip. */
struct FooterLayout
{
    juce::Rectangle<int> fork, tuning, tempo, redo, undo, learn, clear;
    juce::Rectangle<float> tempoIcon;
};

FooterLayout layoutFooter (int width, int height);

/** The framework's size of a resize grip, in window pixels. */
constexpr int resizeGripSize = 18;

/** The window's resize grip, in window pixels: a square in its bottom right corner, as large
    as the framework's but never larger than the footer's corner cell at the window's scale, so
    that at every size it covers no footer control and the window stays resizable. */
juce::Rectangle<int> getResizeGripBounds (int windowWidth, int windowHeight);

/** The instrument view's children for a view of w × h. */
struct ViewLayout
{
    juce::Rectangle<int> fxSection, mainSection, browser;
};

ViewLayout layoutView (int width, int height, bool extended);

/** Where the in-window alerts go: the view's size with a band cut at top and bottom. */
juce::Rectangle<int> getAlertBounds (juce::Point<int> viewSize, juce::Point<int> mainSectionSize, bool fxSectionVisible);

/** The alert manager's notification area: the top right corner of the view. */
juce::Rectangle<int> getNotificationBounds (juce::Rectangle<int> viewBounds);

/** The settings dialogue's children. */
struct SettingsDialogueLayout
{
    juce::Rectangle<int> versionLabel, manualButton, window;
    juce::Rectangle<float> logo;
};

SettingsDialogueLayout layoutSettingsDialogue (int width, int height);

/** The boxes of the settings rows inside the rows' window. */
juce::Array<juce::Rectangle<int>> layoutSettingsRows (int width, int height, int numRows);

/** The value pop-up's height for an editor width. */
int getTipHeightForWidth (int editorWidth);
} // namespace Vellix_EditorGeometry
