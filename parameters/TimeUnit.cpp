#include "parameters/TimeUnit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zandrel::ohm::mppi
{
namespace
{
// Denominators a printed beat fraction may take, in the order they are tried.
constexpr int frac_list[] = { 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 20, 24, 32, 48, 64, 96, 128, 192, 256 };

// Beyond this a whole beat count has no integer form to print.
constexpr double largestPrintableBeats = 9.0e18;

constexpr int maxSeparatorLength = 15;

long long powerOfTen (int exponent)
{
    long long result = 1;

    for (int i = 0; i < exponent; ++i)
        result *= 10;

    return result;
}

void copyText (char* out, const char* text, int maxChars)
{
    const auto length = std::min ((int) std::strlen (text), maxChars);
    std::memcpy (out, text, (size_t) length);
    out[length] = 0;
}

// Prints a beat count that is known to be finite and not negative.
void printBeats (char* out, double beats, int maxChars)
{
    // A hair below a whole fraction (0.2499999 after tempo arithmetic) still reaches it.
    const auto x = beats * 1.00001;

    if (x >= largestPrintableBeats)
    {
        out[0] = 0;
        return;
    }

    const auto whole = (long long) std::floor (x);

    char integerText[32] = {};
    int integerRoom = 0; // digits plus the space before a fraction

    if (whole > 0)
    {
        std::snprintf (integerText, sizeof (integerText), "%lld", whole);
        integerRoom = (int) std::strlen (integerText) + 1;
    }

    const auto fractionRoom = maxChars - integerRoom - 1; // less the slash
    const auto numeratorDigits = fractionRoom / 2;

    if (fractionRoom < 2)
    {
        copyText (out, integerRoom <= maxChars ? integerText : "", maxChars);
        return;
    }

    const auto numeratorLimit = powerOfTen (std::min (numeratorDigits, 4));
    const auto denominatorLimit = powerOfTen (std::min (fractionRoom - numeratorDigits, 4));
    const auto fraction = x - (double) whole;

    long long bestNumerator = 0;
    long long bestDenominator = 1;
    double bestError = 1.0;

    for (const auto denominator : frac_list)
    {
        const auto numerator = (long long) std::floor (fraction * denominator + 0.5);

        // A numerator one digit shorter lends its digit to the denominator.
        const auto fits = (numerator < numeratorLimit && denominator < denominatorLimit)
                          || (10 * numerator < numeratorLimit && denominator < 10 * denominatorLimit);

        if (! fits)
            break;

        const auto error = std::abs (fraction - (double) numerator / denominator);

        if (error < bestError)
        {
            // With two or more numerator digits available, large numerators over fine
            // denominators are not preferred: the search stops at the coarser fraction.
            if (numeratorLimit > 10 && denominator >= 16 && numerator >= 9)
                break;

            bestNumerator = numerator;
            bestDenominator = denominator;
            bestError = error;
        }
    }

    char text[96] = {};

    if (bestNumerator == 0 && whole == 0)
        std::snprintf (text, sizeof (text), "0");
    else if (bestNumerator == bestDenominator)
        std::snprintf (text, sizeof (text), "%lld", whole + 1);
    else if (bestNumerator > 0 && whole <= 0)
        std::snprintf (text, sizeof (text), "%lld/%lld", bestNumerator, bestDenominator);
    else if (bestNumerator > 0)
        std::snprintf (text, sizeof (text), "%lld %lld/%lld", whole, bestNumerator, bestDenominator);
    else
        std::snprintf (text, sizeof (text), "%s", integerText);

    copyText (out, text, maxChars);
}

char toLower (char c) { return (char) std::tolower ((unsigned char) c); }

bool startsWithIgnoringCase (const char* text, const char* prefix)
{
    for (; *prefix != 0; ++text, ++prefix)
        if (toLower (*text) != *prefix)
            return false;

    return true;
}

enum class Unit
{
    none,
    seconds,
    milliseconds
};

Unit findUnit (const char* text)
{
    auto hasSeconds = false;

    for (auto p = text; *p != 0; ++p)
    {
        // The beats texts this unit prints end in " Beats"; that s is no unit of seconds.
        if (startsWithIgnoringCase (p, "beat"))
        {
            p += 3;

            if (toLower (p[1]) == 's')
                ++p;

            continue;
        }

        const auto c = toLower (*p);

        if (c == 'm' && toLower (p[1]) == 's')
            return Unit::milliseconds;

        if (c == 's')
            hasSeconds = true;
    }

    return hasSeconds ? Unit::seconds : Unit::none;
}

// Reads a number the way "%lf" does (leading white space, a sign), but independently of
// the host's locale, which may expect a decimal comma. Advances p past the number.
bool readNumber (const char*& p, double& value)
{
    auto q = p;

    while (*q != 0 && std::isspace ((unsigned char) *q))
        ++q;

    auto negative = false;

    if (*q == '+' || *q == '-')
        negative = *q++ == '-';

    if (*q == '+' || *q == '-')
        return false;

    const auto end = q + std::strlen (q);
    const auto result = std::from_chars (q, end, value, std::chars_format::general);

    if (result.ptr == q)
        return false;

    if (result.ec == std::errc::result_out_of_range)
        value = std::numeric_limits<double>::infinity();

    if (negative)
        value = -value;

    p = result.ptr;
    return true;
}

// One number in the given unit; a negative one is reported as not ok.
double readOneNumber (const char* text, double secondsPerUnit, bool& ok)
{
    double value = 0.0;

    // NaN or infinity would pass as a valid time and poison every conversion after it.
    if (! readNumber (text, value) || ! std::isfinite (value))
    {
        ok = false;
        return 0.0;
    }

    if (value < 0.0)
    {
        ok = false;
        return value;
    }

    return value * secondsPerUnit;
}

// Reads "a", "a/b" or "a b/c" with runs of up to 15 slashes or spaces between the numbers,
// counting items the way "%lf%15[/ ]%lf%15[/ ]%lf" does.
double readBeats (const char* text, bool& ok)
{
    double numbers[3] = {};
    auto items = 0;
    auto p = text;

    for (auto i = 0; i < 3; ++i)
    {
        if (i > 0)
        {
            auto run = 0;

            while (run < maxSeparatorLength && (p[run] == '/' || p[run] == ' '))
                ++run;

            if (run == 0)
                break;

            p += run;
            ++items;
        }

        if (! readNumber (p, numbers[i]))
            break;

        ++items;
    }

    const auto numbersRead = (items + 1) / 2;

    for (auto i = 0; i < numbersRead; ++i)
    {
        if (numbers[i] < 0.0 || ! std::isfinite (numbers[i]))
        {
            ok = false;
            return 0.0;
        }
    }

    const auto divide = [&ok] (double dividend, double divisor)
    {
        if (std::abs (divisor) < 1.0e-9)
        {
            ok = false;
            const auto quotient = dividend / divisor;
            return std::isfinite (quotient) ? quotient : 0.0;
        }

        return dividend / divisor;
    };

    switch (items)
    {
        case 1:
        case 2:
            return numbers[0];
        case 3:
        case 4:
            return divide (numbers[0], numbers[1]);
        case 5:
            return numbers[0] + divide (numbers[1], numbers[2]);
        default:
            ok = false;
            return 0.0;
    }
}
} // namespace

TimeUnit::~TimeUnit()
{
    listeners.clear();
}

void TimeUnit::set_is_synced (bool shouldBeSynced)
{
    synced.store (shouldBeSynced);

    const auto mode = shouldBeSynced ? beatsMode : millisecondsMode;
    timeMode.store (mode);
    timeModeCopy.store (mode);

    tempo.store (shouldBeSynced ? hostTempo.load() : defaultTempo);
    notifyListeners();
}

double TimeUnit::usableTempo (double bpm) noexcept
{
    // A host reporting 0, a negative or a non-finite tempo has none to give: dividing by it
    // would make every tempo-relative time infinite.
    if (! (std::isfinite (bpm) && bpm > 0.0))
        return 0.0;

    return juce::jlimit (minimumTempo, maximumTempo, bpm);
}

void TimeUnit::set_tempo (double bpm)
{
    const auto usable = usableTempo (bpm);

    // No tempo to give: keep the last valid one.
    if (usable == 0.0)
        return;

    hostTempo.store (usable);
    tempo.store (synced.load() ? hostTempo.load() : defaultTempo);
    notifyListeners();
}

void TimeUnit::add_listener (Listener* listener)
{
    listeners.add (listener);
}

void TimeUnit::remove_listener (Listener* listener)
{
    listeners.remove (listener);
}

void TimeUnit::notifyListeners()
{
    listeners.call (&Listener::tempoChanged, (float) tempo.load());
}

void TimeUnit::print_beat_fraction (char* out, double beats, int maxChars) const
{
    if (out == nullptr || maxChars < 0)
        return;

    if (! std::isfinite (beats))
    {
        out[0] = 0;
        return;
    }

    if (beats >= 0.0)
    {
        printBeats (out, beats, maxChars);
        return;
    }

    // Printed as is, a negative count would show the fraction of the next lower whole beat
    // without its sign (-0.25 as "3/4"); print the magnitude behind a minus sign instead.
    out[0] = 0;

    if (maxChars < 2)
        return;

    printBeats (out + 1, -beats, maxChars - 1);

    if (out[1] == 0 || std::strcmp (out + 1, "0") == 0)
        std::memmove (out, out + 1, std::strlen (out + 1) + 1);
    else
        out[0] = '-';
}

double TimeUnit::scan_time (const char* text, bool& ok) const
{
    // Read on the message thread while the audio thread may switch the sync: atomic.
    return scan_time (text, ok, timeMode.load() == beatsMode);
}

double TimeUnit::scan_time (const char* text, bool& ok, bool shouldBeSynced) const
{
    ok = true;

    if (text == nullptr)
    {
        ok = false;
        return 0.0;
    }

    switch (findUnit (text))
    {
        case Unit::milliseconds:
            return readOneNumber (text, 0.001, ok);
        case Unit::seconds:
            return readOneNumber (text, 1.0, ok);
        case Unit::none:
            break;
    }

    if (shouldBeSynced)
    {
        const auto beats = readBeats (text, ok);
        return ok ? beats * 60.0 / get_tempo_when_synced (true) : beats;
    }

    return readOneNumber (text, 0.001, ok);
}

bool TimeUnit::scan_time_with_unit (const char* text, double& seconds)
{
    if (text == nullptr)
        return false;

    const auto unit = findUnit (text);

    if (unit == Unit::none)
        return false;

    auto ok = true;
    const auto value = readOneNumber (text, unit == Unit::milliseconds ? 0.001 : 1.0, ok);

    if (ok)
        seconds = value;

    return ok;
}
} // namespace zandrel::ohm::mppi
