#include "patchlibrary/PatchFile.h"

#include "parameters/ProcessorParameterBase.h"
#include "patchlibrary/AtomicFileWrite.h"

#include <algorithm>
#include <cerrno>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace PatchFile
{
namespace
{
std::unique_ptr<juce::XmlElement> createXmlAtDepth (const juce::ValueTree& tree, int depth)
{
    if (! tree.isValid() || depth >= maxNestingDepth)
        return {};

    const auto type = tree.getType().toString();

    if (! juce::XmlElement::isValidXmlName (type))
        return {};

    auto xml = std::make_unique<juce::XmlElement> (type);

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);

        if (! juce::XmlElement::isValidXmlName (name.toString()) || value.isArray() || value.isBinaryData()
            || value.isObject() || value.isMethod())
            return {};

        xml->setAttribute (name, value.toString());
    }

    for (const auto& child : tree)
    {
        auto childXml = createXmlAtDepth (child, depth + 1);

        if (childXml == nullptr)
            return {};

        xml->addChildElement (childXml.release());
    }

    return xml;
}

/** An existing file that its owner marked read-only. Replacing a file needs only the folder's
    permission (and the superuser ignores permissions), so the mark is read here. */
bool isWriteProtected (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile() && ! file.hasWriteAccess();
#else
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
        && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
#endif
}

bool writeBytesAtomically (const void* data, size_t numBytes, const juce::File& file, juce::String& whyNot)
{
    const auto target = fileToWrite (file, whyNot);

    if (target == juce::File())
        return false;

    // A hidden name, so that a scan of the folder never sees a half-written patch.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    return AtomicFileWrite::writeWhole (temporary, data, numBytes, whyNot)
        && AtomicFileWrite::replaceTarget (temporary, whyNot);
}
} // namespace

juce::File fileToWrite (const juce::File& file, juce::String& whyNot)
{
    if (file.getFullPathName().isEmpty())
    {
        whyNot = AtomicFileWrite::systemText (ENOENT);
        return {};
    }

    // Replacing a link would cut it; write to the file its chain of links ends at instead.
    const auto target = AtomicFileWrite::fileToReplace (file);

    // Refused before any call, in the words the call would have given.
    auto refused = 0;

    if (target.isDirectory())
        refused = EISDIR;
    else if (! target.getParentDirectory().isDirectory())
        refused = ENOENT;
    else if (isWriteProtected (target))
        refused = EACCES;

    if (refused == 0)
        return target;

    whyNot = AtomicFileWrite::systemText (refused);
    return {};
}

std::unique_ptr<juce::XmlElement> createXml (const juce::ValueTree& tree)
{
    return createXmlAtDepth (tree, 0);
}

juce::String toText (const juce::ValueTree& tree)
{
    if (const auto xml = createXml (tree))
        return xml->toString();

    return {};
}

bool writeFile (const juce::ValueTree& tree, const juce::File& file, juce::String* whyNot)
{
    juce::String reason;
    const auto xml = createXml (tree);

    if (xml == nullptr)
    {
        reason = "the patch holds a name or value that a patch file cannot";
    }
    else
    {
        juce::MemoryOutputStream text;
        xml->writeTo (text);

        if (writeBytesAtomically (text.getData(), text.getDataSize(), file, reason))
            return true;
    }

    if (whyNot != nullptr)
        *whyNot = reason;

    return false;
}

bool rewrite (const juce::File& file, const std::function<void (juce::ValueTree& patch)>& change, juce::String* whyNotWritten)
{
    auto patch = readFile (file);

    if (! patch.hasType (patchID))
        return false;

    if (change != nullptr)
        change (patch);

    return writeFile (patch, file, whyNotWritten);
}

bool rewritePatchNamed (const juce::File& file, const juce::String& name, const std::function<void (juce::ValueTree& patch)>& change)
{
    auto patch = readFile (file);

    if (! isPatchNamed (patch, name))
        return false;

    if (change != nullptr)
        change (patch);

    return writeFile (patch, file);
}

juce::String legalFileName (const juce::String& patchName)
{
    // Illegal on at least one common file system; '/' and '\\' would also leave the folder.
    static const juce::String illegal { "\"*/:<>?\\|" };

    // Room for the extension within the usual 255-byte limit of a file name.
    constexpr int maxNameBytes = 200;

    juce::String name;

    for (auto p = patchName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= 0x20 && c != 0x7f && ! illegal.containsChar (c))
            name += juce::String::charToString (c);
    }

    name = name.trim();

    // A leading dot hides the file from every scan; "." and ".." name folders.
    while (name.startsWithChar ('.'))
        name = name.substring (1).trimStart();

    while (name.getNumBytesAsUTF8() > (size_t) maxNameBytes)
        name = name.dropLastCharacters (1);

    // Some systems drop trailing dots and blanks, which would change the name again.
    return name.trimCharactersAtEnd (". ");
}

juce::File fileFromStoredPath (const juce::String& path)
{
#if JUCE_WINDOWS
    if (! juce::File::isAbsolutePath (path))
        return {};
#else
    // The home-folder shorthand is an absolute path to the framework but never stored by us.
    if (! path.startsWithChar ('/'))
        return {};
#endif

    return juce::File (path);
}

juce::ValueTree createParameterData (juce::AudioProcessorValueTreeState& parameters)
{
    // The values the parameter tree would flush into its own tree, read from their atomics:
    // that tree and its undo manager are the message thread's, and hosts save on any thread.
    // The order is the tree's own (by identifier), so both give the same snapshot.
    juce::StringArray ids;

    for (const auto* parameter : parameters.processor.getParameters())
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
            if (parameters.getRawParameterValue (withId->paramID) != nullptr)
                ids.add (withId->paramID);

    std::sort (ids.begin(), ids.end(), [] (const juce::String& a, const juce::String& b)
               { return a.compare (b) < 0; });

    juce::ValueTree data (parameters.state.getType());

    for (const auto& id : ids)
    {
        juce::ValueTree param (parameterID);
        param.setProperty (idID, id, nullptr);
        param.setProperty (valueID, parameters.getRawParameterValue (id)->load(), nullptr);
        data.appendChild (param, nullptr);
    }

    return data;
}

void applyParameterData (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& parameterData, ValueSource source)
{
    for (const auto& child : parameterData)
    {
        auto* parameter = parameters.getParameter (child[idID].toString());

        if (parameter == nullptr)
            continue;

        if (const auto* flags = zandrel::ProcessorParameterBase::from (parameter))
            if (flags->locked.load() || (source == ValueSource::patch && ! flags->restorable.load()))
                continue;

        const auto plain = readParameterValue (child[valueID]);

        if (! plain)
            continue;

        const auto normalised = parameter->convertTo0to1 (*plain);
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}
} // namespace PatchFile
