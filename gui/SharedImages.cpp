/*
 * Keeps decoded pictures in a locked list inside a singleton that the framework's shutdown
 * deletes. A lookup refreshes the entry's last-use time. Adding a picture first evicts entries
 * that nothing else references and that have gone unused past the lifetime, unless a Keeper is
 * alive. When the last Keeper goes, every unreferenced entry is dropped regardless of age. The
 * file and memory loaders check the list by hash code before decoding and store what they decode.
 */
#include "gui/SharedImages.h"

#include "modules/SharedLib/CPT/zdlCPTFormat.h"

namespace SharedImages
{
namespace
{
class Store : private juce::DeletedAtShutdown
{
public:
    // Clears the singleton pointer so getInstanceWithoutCreating returns null once the store is
    // gone.
    ~Store() override { clearSingletonInstance(); }

    juce::Image get (juce::int64 hashCode)
    {
        const juce::ScopedLock sl (lock);

        for (auto& item : items)
        {
            if (item.hashCode == hashCode)
            {
                // Each lookup refreshes lastUse, so a picture read often stays stored beyond the
                // lifetime.
                item.lastUse = juce::Time::getMillisecondCounter();
                return item.image;
            }
        }

        return {};
    }

    void add (const juce::Image& image, juce::int64 hashCode)
    {
        if (! image.isValid())
            return;

        const auto now = juce::Time::getMillisecondCounter();
        const juce::ScopedLock sl (lock);

        // Only the store holds a picture whose count is 1.
        if (keepers == 0)
            items.removeIf ([now] (const Item& item)
                            { return item.image.getReferenceCount() <= 1 && now - item.lastUse > unusedLifetimeMs; });

        // Entries are appended without a duplicate check; get returns the first entry with a
        // matching hash code.
        items.add ({ image, hashCode, now });
    }

    void keep()
    {
        const juce::ScopedLock sl (lock);
        ++keepers;
    }

    void release()
    {
        const juce::ScopedLock sl (lock);

        // Age is not checked here: every picture that only the store holds is dropped at once.
        if (--keepers == 0)
            items.removeIf ([] (const Item& item)
                            { return item.image.getReferenceCount() <= 1; });
    }

    JUCE_DECLARE_SINGLETON (Store, false)

private:
    static constexpr juce::uint32 unusedLifetimeMs = 5000;

    struct Item
    {
        juce::Image image;
        juce::int64 hashCode;
        juce::uint32 lastUse;
    };

    juce::Array<Item> items;
    int keepers = 0;
    juce::CriticalSection lock;
};

JUCE_IMPLEMENT_SINGLETON (Store)
} // namespace

juce::Image getFromHashCode (juce::int64 hashCode)
{
    // A lookup never creates the store, so before any add, every lookup returns a null image.
    if (auto* store = Store::getInstanceWithoutCreating())
        return store->get (hashCode);

    return {};
}

void addImageToCache (const juce::Image& image, juce::int64 hashCode)
{
    Store::getInstance()->add (image, hashCode);
}

Keeper::Keeper()
{
    Store::getInstance()->keep();
}

Keeper::~Keeper()
{
    if (auto* store = Store::getInstanceWithoutCreating())
        store->release();
}

juce::int64 hashCodeOf (const juce::File& file)
{
    // The key adds the path's hash to the modification time in milliseconds, so an edited file
    // gets a new key and the old entry is left to eviction.
    return file.hashCode64() + file.getLastModificationTime().toMilliseconds();
}

juce::Image decodeFile (const juce::File& file)
{
    // Only a regular file is read: a named pipe in a picture's place would hold the caller
    // until some writer came.
    juce::MemoryBlock content;

    if (! zandrel::zdl::cpt::readWholeFile (file.getFullPathName(), content))
        return {};

    return juce::ImageFileFormat::loadFrom (content.getData(), content.getSize());
}

juce::Image getFromFile (const juce::File& file)
{
    const auto hashCode = hashCodeOf (file);

    if (auto cached = getFromHashCode (hashCode); cached.isValid())
        return cached;

    auto image = decodeFile (file);
    // A file that fails to decode yields a null image, which add ignores, so the decode is
    // attempted again on the next call.
    addImageToCache (image, hashCode);
    return image;
}

juce::Image getFromMemory (const void* imageData, int dataSize)
{
    // The data's address is the key, so each embedded block is decoded once for as long as its
    // entry stays stored.
    const auto hashCode = (juce::int64) (juce::pointer_sized_int) imageData;

    if (auto cached = getFromHashCode (hashCode); cached.isValid())
        return cached;

    auto image = juce::ImageFileFormat::loadFrom (imageData, (size_t) dataSize);
    addImageToCache (image, hashCode);
    return image;
}
} // namespace SharedImages
