#pragma once

#include <juce_core/juce_core.h>

namespace zandrel::zdl
{
/** Codes carried by the archive reader's exceptions. A failed positioning call
    carries that call's own result instead. */
namespace ErrorCode
{
constexpr int cannotOpen = -69999;
constexpr int invalidArchive = -64444;
constexpr int shortBlock = 1;
} // namespace ErrorCode

/** A failure of the image archive reader, thrown by value. */
class Exception
{
public:
    Exception (const char* messageText, const char* sourceUnit, int sourceLine, int errorCode)
        : message (messageText)
        , file (sourceUnit)
        , line (sourceLine)
        , code (errorCode)
    {
    }

    const juce::String& getMessage() const noexcept { return message; }
    const juce::String& getFile() const noexcept { return file; }
    int getLine() const noexcept { return line; }
    int getCode() const noexcept { return code; }

private:
    juce::String message;
    juce::String file;
    int line;
    int code;
};
} // namespace zandrel::zdl
