#include "patchlibrary/AtomicFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <unistd.h>
#endif

namespace AtomicFileWrite
{
juce::String systemText (int errorNumber)
{
    return juce::String (std::strerror (errorNumber));
}

#if ! JUCE_WINDOWS
bool writeWhole (const juce::File& file, const void* data, size_t numBytes, juce::String& whyNot)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
    {
        whyNot = systemText (errno);
        return false;
    }

    // The framework's stream reports neither a short write nor a failed close: a full disk or
    // a file-size limit often shows as one of those first.
    auto bytes = static_cast<const char*> (data);
    auto left = numBytes;
    auto error = 0;

    while (left > 0 && error == 0)
    {
        const auto written = ::write (fd, bytes, left);

        if (written < 0 && errno == EINTR)
            continue;

        if (written < 0)
            error = errno;
        else if (written == 0)
            error = ENOSPC;

        if (written > 0)
        {
            bytes += written;
            left -= (size_t) written;
        }
    }

    if (error == 0 && ::fsync (fd) != 0)
        error = errno;

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error == 0)
        return true;

    whyNot = systemText (error);
    return false;
}

bool replaceTarget (const juce::TemporaryFile& temporary, juce::String& whyNot)
{
    // Both lie in one folder, so the system's rename replaces the target in one step.
    if (::rename (temporary.getFile().getFullPathName().toRawUTF8(), temporary.getTargetFile().getFullPathName().toRawUTF8()) == 0)
        return true;

    whyNot = systemText (errno);
    return false;
}
#else
bool writeWhole (const juce::File& file, const void* data, size_t numBytes, juce::String& whyNot)
{
    {
        juce::FileOutputStream out (file);

        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            out.write (data, numBytes);
            out.flush();
        }

        if (out.getStatus().failed())
        {
            whyNot = out.getStatus().getErrorMessage();
            return false;
        }
    }

    // The stream does not report a short write of its last buffer.
    if (const auto size = file.getSize(); size != (juce::int64) numBytes)
    {
        whyNot = "only " + juce::String (size) + " of " + juce::String ((juce::int64) numBytes) + " bytes could be written";
        return false;
    }

    return true;
}

bool replaceTarget (const juce::TemporaryFile& temporary, juce::String& whyNot)
{
    if (temporary.overwriteTargetFileWithTemporary())
        return true;

    whyNot = "the file could not be replaced";
    return false;
}
#endif
} // namespace AtomicFileWrite
