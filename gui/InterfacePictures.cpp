#include "gui/InterfacePictures.h"

#include "gui/ImageHandler.h"
#include "gui/Paths.h"
#include "gui/SharedImages.h"
#include "modules/SharedLib/CPT/zdlCPTFile.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** Pictures the default view does not show. */
const juce::StringArray shownLater { "3D/vellix-backgrounds/vellix-faders-background.png" };

class Decoding
{
public:
    // The places are read here, on the thread that asks: the environment they come from is
    // not the decoding threads' to read.
    explicit Decoding (bool withPicturesShownLater)
        : archivePath (ImageHandler::getPathToCPT())
        , extractionFolder (Paths::getExtractionCacheFolder())
    {
        if (! juce::File (archivePath).existsAsFile())
            return;

        try
        {
            const zandrel::zdl::CPTFile archive (archivePath, extractionFolder);

            for (const auto& entry : archive.getTableOfContents())
                if (! entry.isFolder && (withPicturesShownLater || ! shownLater.contains (entry.name)))
                    keys.push_back ({ entry.name, entry.dataSize });
        }
        catch (const zandrel::zdl::Exception&)
        {
            return;
        }

        // Largest first, so that the threads finish together; what the default view does
        // not show comes last when it comes at all.
        std::stable_sort (keys.begin(), keys.end(), [] (const Key& a, const Key& b)
                          {
                              const auto aLater = shownLater.contains (a.name), bLater = shownLater.contains (b.name);
                              return aLater != bLater ? bLater : a.size > b.size; });

        const auto numThreads = std::min ((int) keys.size(), juce::jlimit (1, maxThreads, juce::SystemStats::getNumCpus() - 1));

        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back ([this]
                                  { run(); });
    }

    ~Decoding()
    {
        stopRequested = true;

        for (auto& thread : threads)
            thread.join();
    }

private:
    static constexpr int maxThreads = 3;

    struct Key
    {
        juce::String name;
        juce::uint32 size;
    };

    void run()
    {
        std::unique_ptr<zandrel::zdl::CPTFile> archive;

        try
        {
            archive = std::make_unique<zandrel::zdl::CPTFile> (archivePath, extractionFolder);
        }
        catch (const zandrel::zdl::Exception&)
        {
            return;
        }

        // Each thread takes the next key no other has taken.
        for (auto index = nextKey++; index < keys.size() && ! stopRequested; index = nextKey++)
            ImageHandler::loadAhead (*archive, keys[index].name);
    }

    const juce::String archivePath;
    const juce::File extractionFolder;
    std::vector<Key> keys;
    // Until the editor that asked has taken what was decoded for it.
    SharedImages::Keeper keeper;
    std::atomic<size_t> nextKey { 0 };
    std::atomic<bool> stopRequested { false };
    std::vector<std::thread> threads;
};

std::mutex decodingMutex;
std::weak_ptr<Decoding> currentDecoding;
} // namespace

std::shared_ptr<void> InterfacePictures::decodeAhead (bool withPicturesShownLater)
{
    if (ImageHandler::hasSource())
        return {};

    const std::lock_guard<std::mutex> lock (decodingMutex);

    if (auto decoding = currentDecoding.lock())
        return decoding;

    auto decoding = std::make_shared<Decoding> (withPicturesShownLater);
    currentDecoding = decoding;
    return decoding;
}

std::shared_ptr<void> InterfacePictures::keep()
{
    return std::make_shared<SharedImages::Keeper>();
}
