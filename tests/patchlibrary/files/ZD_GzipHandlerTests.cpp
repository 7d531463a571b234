/*
 * Tests ZD_GzipHandler's writer and reader through real files in a fresh temporary folder. The
 * handler writes a tree as one zlib stream around the framework's binary form, and reads one back
 * into a tree. Round trips are checked exactly with expectIdentical, and the on-disk layout is
 * cross-checked against the framework's own compressor and decompressor. Hostile input is built by
 * hand with RawForm and mutate: damaged streams, damaged content, over-deep nesting, size bounds
 * and random damage must all give an invalid tree rather than a crash. Other tests check failed
 * writes, writes through symbolic links and concurrent readers.
 */
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
// Names the kind held by a var so that two values can be compared by kind first; any kind not
// tested here, such as an object or method, falls through to "other".
juce::String describeKind (const juce::var& v)
{
    if (v.isVoid())
        return "void";
    if (v.isUndefined())
        return "undefined";
    if (v.isBool())
        return "bool";
    if (v.isInt())
        return "int";
    if (v.isInt64())
        return "int64";
    if (v.isDouble())
        return "double";
    if (v.isString())
        return "string";
    if (v.isArray())
        return "array";
    if (v.isBinaryData())
        return "binary";
    return "other";
}

// Compares two values recursively: first by kind, then arrays item by item with an indexed path in
// the failure message, binary data byte by byte, and anything else with equalsWithSameType, so an
// int 1 and an int64 1 count as different.
void expectSameValue (const juce::var& a, const juce::var& b, const juce::String& where)
{
    ASSERT_EQ (describeKind (a), describeKind (b)) << where;

    if (a.isArray())
    {
        ASSERT_EQ (a.size(), b.size()) << where;

        for (int i = 0; i < a.size(); ++i)
            expectSameValue (a[i], b[i], where + "[" + juce::String (i) + "]");
    }
    else if (a.isBinaryData())
    {
        EXPECT_EQ (*a.getBinaryData(), *b.getBinaryData()) << where;
    }
    else if (! a.isVoid() && ! a.isUndefined())
    {
        // Void and undefined values have nothing beyond their kind to compare, so they pass once
        // the kinds match.
        EXPECT_TRUE (a.equalsWithSameType (b)) << where << ": " << a.toString() << " vs " << b.toString();
    }
}

/** Same type, the same properties in the same order with the same kinds of value, and the
    same children in the same order. */
void expectIdentical (const juce::ValueTree& a, const juce::ValueTree& b)
{
    // Two invalid trees count as identical, which lets the invalid-tree round trip use the same
    // checks.
    ASSERT_EQ (a.isValid(), b.isValid());

    if (! a.isValid())
        return;

    ASSERT_EQ (a.getType(), b.getType());
    // Property order is compared by index, so a reader that keeps every value but reorders
    // properties still fails here.
    ASSERT_EQ (a.getNumProperties(), b.getNumProperties()) << a.getType().toString();

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        ASSERT_EQ (name, b.getPropertyName (i));
        expectSameValue (a[name], b[name], a.getType().toString() + "." + name.toString());
    }

    ASSERT_EQ (a.getNumChildren(), b.getNumChildren()) << a.getType().toString();

    for (int i = 0; i < a.getNumChildren(); ++i)
        expectIdentical (a.getChild (i), b.getChild (i));
}

// Covers every value kind that describeKind names except void and undefined, plus nesting three
// levels deep, so one round trip exercises the whole binary form.
juce::ValueTree sampleTree()
{
    juce::ValueTree root ("props");
    root.setProperty ("text", "Roduzaraded Ived", nullptr);
    root.setProperty ("unicode", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x99\xaa")), nullptr);
    root.setProperty ("emptyText", juce::String(), nullptr);
    root.setProperty ("int", -12345, nullptr);
    // 1 << 40 is 1099511627776, which is beyond the int range, so the value must keep its int64
    // kind through a round trip.
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("double", 0.1, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    // The nested array inside rows checks that arrays within arrays keep their items and kinds.
    root.setProperty ("rows", juce::Array<juce::var> { 0, juce::Array<juce::var> { -1, "x" }, 2.5 }, nullptr);

    juce::MemoryBlock blob;
    // Appends only the first byte in memory of each int, giving a 300-byte blob.
    for (int i = 0; i < 300; ++i)
        blob.append (&i, 1);
    root.setProperty ("blob", blob, nullptr);

    for (int c = 0; c < 3; ++c)
    {
        juce::ValueTree child ("Slot" + juce::String (c + 1));
        // Only the second slot differs, so a reader that mixed up children would be caught by
        // expectIdentical.
        child.setProperty ("assigned_patch", c == 1 ? "Bass" : "Empty", nullptr);

        juce::ValueTree grandChild ("inner");
        grandChild.setProperty ("depth", 2, nullptr);
        child.appendChild (grandChild, nullptr);
        root.appendChild (child, nullptr);
    }

    return root;
}

// The framework's own binary form of a tree, used as the expected content inside every stream.
juce::MemoryBlock binaryFormOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** Wraps bytes in a zlib stream with the framework's compressor, independently of the
    handler's writer. */
juce::MemoryBlock zlibWrap (const void* data, size_t size)
{
    juce::MemoryOutputStream out;

    {
        // Window bits of 0 take the compressor's default zlib framing. The inner scope destroys
        // the compressor before the block is taken, which flushes the stream's tail and checksum
        // into out.
        juce::GZIPCompressorOutputStream deflater (out, -1, 0);

        // With nothing to write, the stream still gets its header and trailer, which is what the
        // "empty zlib stream" case needs.
        if (size > 0)
            deflater.write (data, size);
    }

    return out.getMemoryBlock();
}

juce::MemoryBlock zlibWrap (const juce::MemoryBlock& block) { return zlibWrap (block.getData(), block.getSize()); }

juce::MemoryBlock inflateZlib (const juce::MemoryBlock& compressed)
{
    juce::MemoryInputStream source (compressed, false);
    // The length argument of -1 means the uncompressed size is unknown, so the decompressor reads
    // until the stream ends.
    juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat, -1);
    juce::MemoryOutputStream out;
    out.writeFromInputStream (inflater, -1);
    return out.getMemoryBlock();
}

class ZD_GzipHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getNonexistentChildFile picks a name not yet in use, so each test starts in an empty
        // folder of its own.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("vellix-gzip-test", "", false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    // Removes everything a test made, including links and leftover files.
    void TearDown() override { folder.deleteRecursively(); }

    // Overwrites the named file in the test folder with exactly the given bytes and returns it.
    // Tests reuse one name, so each call replaces the previous case's content.
    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto file = folder.getChildFile (name);

        // replaceWithData deletes the file for empty data; an empty file is wanted here.
        if (bytes.isEmpty())
            EXPECT_TRUE (file.deleteFile() && file.create().wasOk());
        else
            EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        return file;
    }

    /** Everything in the folder, hidden files included. */
    juce::StringArray folderContents() const
    {
        juce::StringArray names;

        // Not recursive: only top-level names are listed, which is enough to spot a leftover file
        // beside the target.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());

        // Sorting lets the result be compared with a fixed, sorted StringArray.
        names.sort (false);
        return names;
    }

    juce::File folder;
};

TEST_F (ZD_GzipHandlerTest, TreeWrittenAndReadBackIsIdentical)
{
    const auto tree = sampleTree();
    const auto file = folder.getChildFile ("props.xml");

    // Writing to a fresh path must succeed and reading it back must give the same tree exactly,
    // down to kinds and order.
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (tree, file));
    expectIdentical (ZD_GzipHandler::getValueTreeFromFile (file), tree);
}

TEST_F (ZD_GzipHandlerTest, FileIsOneZlibStreamAroundTheFrameworksBinaryForm)
{
    const auto tree = sampleTree();
    const auto file = folder.getChildFile ("UPB_md_lib.xml");
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (tree, file));

    juce::MemoryBlock raw;
    ASSERT_TRUE (file.loadFileAsData (raw));
    // A zlib stream has a 2-byte header and a 4-byte Adler-32 trailer, so more than 6 bytes means
    // there is compressed data between them.
    ASSERT_GT (raw.getSize(), 6u);

    // zlib header for the default level, not the gzip magic.
    EXPECT_EQ ((juce::uint8) raw[0], 0x78);
    // 0x9c as the second byte is the header value for the default compression level.
    EXPECT_EQ ((juce::uint8) raw[1], 0x9c);

    // Nothing but the framework's binary form inside, and the framework reads it back.
    const auto inner = inflateZlib (raw);
    // The inflated bytes must equal the binary form exactly, so the handler adds no header, footer
    // or padding of its own.
    EXPECT_EQ (inner, binaryFormOf (tree));

    juce::MemoryInputStream innerStream (inner, false);
    EXPECT_TRUE (juce::ValueTree::readFromStream (innerStream).isEquivalentTo (tree));

    // A file made with the framework's own classes, as existing files were, is read too.
    const auto existing = writeBytes ("existing.VlZDCol", zlibWrap (binaryFormOf (tree)));
    // Checks the reader accepts bytes made by zlibWrap, which does not use the handler's writer at
    // all.
    expectIdentical (ZD_GzipHandler::getValueTreeFromFile (existing), tree);
}

TEST_F (ZD_GzipHandlerTest, MissingParentFoldersAreCreated)
{
    // None of the intermediate folders exist yet, so the write has to create them.
    const auto file = folder.getChildFile ("Application Support/Zandrel/Vellix/UPB_md_lib.xml");

    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (sampleTree(), file));
    expectIdentical (ZD_GzipHandler::getValueTreeFromFile (file), sampleTree());
}

TEST_F (ZD_GzipHandlerTest, SmallerTreeOverLargerFileLeavesNoTraceAndNoTemporaryFile)
{
    const auto file = folder.getChildFile ("props.xml");
    auto large = sampleTree();

    // 200 extra copies make the first file much larger than the second, so any leftover tail from
    // the first write would show up.
    for (int i = 0; i < 200; ++i)
        large.appendChild (sampleTree(), nullptr);

    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (large, file));

    juce::ValueTree small ("props");
    small.setProperty ("only", 1, nullptr);
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (small, file));

    expectIdentical (ZD_GzipHandler::getValueTreeFromFile (file), small);

    juce::MemoryBlock raw;
    ASSERT_TRUE (file.loadFileAsData (raw));
    // Comparing the inflated content, and not only the tree, catches stale bytes after the new
    // stream.
    EXPECT_EQ (inflateZlib (raw), binaryFormOf (small));
    // Only the target file may remain in the folder after both writes.
    EXPECT_EQ (folderContents(), juce::StringArray ("props.xml"));
}

TEST_F (ZD_GzipHandlerTest, InvalidTreeWrittenReadsBackInvalid)
{
    const auto file = folder.getChildFile ("props.xml");

    // An invalid tree still produces a file; reading that file gives an invalid tree back.
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (juce::ValueTree(), file));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (ZD_GzipHandler::getValueTreeFromFile (file).isValid());
}

TEST_F (ZD_GzipHandlerTest, UnreadableFilesGiveAnInvalidTree)
{
    const auto tree = sampleTree();
    const auto binary = binaryFormOf (tree);

    juce::MemoryOutputStream gzipped;
    {
        // Same deflate data but with gzip framing, which the reader must refuse because it expects
        // zlib framing.
        juce::GZIPCompressorOutputStream deflater (gzipped, -1, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        deflater.write (binary.getData(), binary.getSize());
    }

    juce::MemoryOutputStream rawDeflate;
    {
        juce::GZIPCompressorOutputStream deflater (rawDeflate, -1, juce::GZIPCompressorOutputStream::windowBitsRaw);
        deflater.write (binary.getData(), binary.getSize());
    }

    auto appended = zlibWrap (binary);
    // A complete, valid stream followed by four extra bytes; the reader refuses anything after the
    // stream ends.
    appended.append ("junk", 4);

    // Plain XML text, as a file never compressed would look.
    const juce::String xmlText = "<?xml version=\"1.0\"?>\n<props><UPB_Props/></props>\n";

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "empty", {} },
        { "plain XML text", juce::MemoryBlock (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8()) },
        { "uncompressed binary form", binary },
        { "gzip instead of zlib", gzipped.getMemoryBlock() },
        { "deflate without the zlib wrapper", rawDeflate.getMemoryBlock() },
        { "bytes after the stream", appended },
        { "empty zlib stream", zlibWrap (nullptr, 0) },
    };

    // Each case overwrites case.xml, and the name streamed after the check says which case failed.
    for (const auto& c : cases)
        EXPECT_FALSE (ZD_GzipHandler::getValueTreeFromFile (writeBytes ("case.xml", c.bytes)).isValid()) << c.name;

    // A missing file, a folder and a default-constructed File with no path must all give an
    // invalid tree too.
    EXPECT_FALSE (ZD_GzipHandler::getValueTreeFromFile (folder.getChildFile ("missing.xml")).isValid());
    EXPECT_FALSE (ZD_GzipHandler::getValueTreeFromFile (folder).isValid());
    EXPECT_FALSE (ZD_GzipHandler::getValueTreeFromFile (juce::File()).isValid());
}

TEST_F (ZD_GzipHandlerTest, EveryTruncationGivesAnInvalidTree)
{
    const auto file = folder.getChildFile ("props.xml");
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (sampleTree(), file));

    juce::MemoryBlock whole;
    ASSERT_TRUE (file.loadFileAsData (whole));

    // Tries every prefix, from 0 bytes up to one byte short of the whole file; each must be
    // refused, so the stream's end and checksum checks leave no gap.
    for (size_t length = 0; length < whole.getSize(); ++length)
    {
        const auto cut = writeBytes ("cut.xml", juce::MemoryBlock (whole.getData(), length));
        EXPECT_FALSE (ZD_GzipHandler::getValueTreeFromFile (cut).isValid()) << "cut to " << length << " of " << whole.getSize();
    }
}

/** Builds the framework's binary form by hand, for contents its writer never produces. */
struct RawForm
{
    // Appends the string as text with its terminator, the form the framework uses for type and
    // property names.
    RawForm& text (const char* s)
    {
        out.writeString (s);
        return *this;
    }
    // Appends n in the framework's compressed-int form: a byte count followed by the value's
    // bytes.
    RawForm& count (int n)
    {
        out.writeCompressedInt (n);
        return *this;
    }
    RawForm& byte (int b)
    {
        out.writeByte ((char) b);
        return *this;
    }
    // Appends raw byte values in order, for content that text and count cannot express.
    RawForm& bytes (std::initializer_list<int> list)
    {
        for (auto b : list)
            byte (b);
        return *this;
    }
    RawForm& raw (const juce::MemoryBlock& block)
    {
        out.write (block.getData(), block.getSize());
        return *this;
    }
    // Copies the bytes written so far, so a RawForm can still be appended to after this call.
    juce::MemoryBlock block() const { return out.getMemoryBlock(); }

    juce::MemoryOutputStream out;
};

// Builds a chain of depth + 1 trees: each outer level has type "T", no properties and one child,
// and the innermost has no properties and no children. For depth 2 this is T,0,1, T,0,1, T,0,0,
// and the chain is two child steps long.
juce::MemoryBlock nestedChildren (int depth)
{
    RawForm form;

    for (int i = 0; i < depth; ++i)
        form.text ("T").count (0).count (1);

    form.text ("T").count (0).count (0);
    return form.block();
}

juce::MemoryBlock nestedArrays (int depth)
{
    // Built from the inside out: each level is a var holding an array of one item.
    juce::MemoryBlock item = RawForm().count (0).block();

    for (int i = 0; i < depth; ++i)
    {
        // Each new level is an array marker followed by a length: count(1) for one item, then the
        // previous level's bytes as that item.
        const auto inner = RawForm().count (1).raw (item).block();
        // The length written covers the marker byte plus the inner bytes, hence the +1, and marker
        // 7 comes before them.
        item = RawForm().count ((int) inner.getSize() + 1).byte (7).raw (inner).block();
    }

    // Wraps the outermost value as property "a" of a single tree of type "T" with no children.
    return RawForm().text ("T").count (1).text ("a").raw (item).count (0).block();
}

TEST_F (ZD_GzipHandlerTest, DamagedContentInsideAValidStreamIsRefused)
{
    // INT_MAX as a count or length far exceeds any payload here, so a reader that trusted it would
    // try a huge allocation or read past the data.
    const auto hugeCount = std::numeric_limits<int>::max();

    const struct
    {
        const char* name;
        juce::MemoryBlock payload;
    } cases[] = {
        { "property count far beyond the data", RawForm().text ("T").count (hugeCount).block() },
        { "child count far beyond the data", RawForm().text ("T").count (0).count (hugeCount).block() },
        { "negative property count", RawForm().text ("T").count (-1).count (0).block() },
        { "count of five bytes", RawForm().text ("T").bytes ({ 5, 1, 0, 0, 0, 0 }).count (0).block() },
        { "value longer than the data", RawForm().text ("T").count (1).text ("a").count (hugeCount).byte (8).block() },
        { "array claiming more items than bytes", RawForm().text ("T").count (1).text ("a").count (6).byte (7).count (hugeCount).count (0).block() },
        { "array items not filling its length", RawForm().text ("T").count (1).text ("a").count (5).byte (7).count (1).count (0).byte (0).count (0).block() },
        { "int of the wrong size", RawForm().text ("T").count (1).text ("a").count (3).byte (1).bytes ({ 1, 2 }).count (0).block() },
        { "bool with a payload", RawForm().text ("T").count (1).text ("a").count (2).byte (2).byte (0).count (0).block() },
        { "type name that is not UTF-8", RawForm().bytes ({ 0xc3, 0x28, 0 }).count (0).count (0).block() },
        { "text value that is not UTF-8", RawForm().text ("T").count (1).text ("a").count (3).byte (5).bytes ({ 0xff, 0 }).count (0).block() },
        { "empty property name", RawForm().text ("T").count (1).byte (0).count (0).count (0).block() },
        { "child with an empty type", RawForm().text ("T").count (0).count (1).byte (0).count (0).count (0).block() },
        { "type without a terminator", RawForm().bytes ({ 'T', 'T' }).block() },
        { "children missing at the end", RawForm().text ("T").count (0).count (2).text ("C").count (0).count (0).block() },
        { "children nested too deep", nestedChildren (ZD_GzipHandler::maxNestingDepth + 10) },
        { "arrays nested too deep", nestedArrays (ZD_GzipHandler::maxNestingDepth + 10) },
        { "children nested very deep", nestedChildren (200000) },
    };

    for (const auto& c : cases)
    {
        // Every payload is wrapped in a valid zlib stream, so only the tree reader inside can
        // refuse it.
        const auto file = writeBytes ("case.xml", zlibWrap (c.payload));
        EXPECT_FALSE (ZD_GzipHandler::getValueTreeFromFile (file).isValid()) << c.name;
    }
}

// A file is refused once its content inflates past the reader's bound (a compressed file of a
// few hundred KB can inflate to hundreds of MB); one that compresses badly is refused by its
// own size.
TEST_F (ZD_GzipHandlerTest, AFileLargerThanTheReadersBoundIsRefused)
{
    // 100000 repeated characters compress to a small file that inflates to far more.
    auto padded = sampleTree();
    padded.setProperty ("padding", juce::String::repeatedString ("x", 100000), nullptr);
    // plainSize is the exact inflated size, which is used as the bound in the first two cases.
    const auto plainSize = binaryFormOf (padded).getSize();
    const auto repetitive = writeBytes ("repetitive.xml", zlibWrap (binaryFormOf (padded)));

    juce::MemoryBlock noise (100000);
    // A fixed seed gives the same noise each run; random bytes do not compress.
    juce::Random (9).fillBitsRandomly (noise.getData(), noise.getSize());
    juce::ValueTree blob ("props");
    blob.setProperty ("noise", noise, nullptr);
    const auto incompressible = writeBytes ("incompressible.xml", zlibWrap (binaryFormOf (blob)));
    // The compressed file must be larger than its content, so the last case reaches the file-size
    // check.
    ASSERT_GT ((size_t) incompressible.getSize(), binaryFormOf (blob).getSize());

    const struct
    {
        const char* what;
        juce::File file;
        size_t bound;
        bool read;
    } cases[] {
        { "content at the bound", repetitive, plainSize, true },
        { "content a byte past it", repetitive, plainSize - 1, false },
        { "content far past it", repetitive, plainSize / 50, false },
        { "a file past it that inflates to less than it", incompressible, (size_t) incompressible.getSize() - 1, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ZD_GzipHandler::getValueTreeFromFile (c.file, c.bound).isValid(), c.read) << c.what;

    // The default bound is large enough for this file of a little over 100000 content bytes.
    EXPECT_TRUE (ZD_GzipHandler::getValueTreeFromFile (repetitive).isValid()) << "without a bound of its own";
}

TEST_F (ZD_GzipHandlerTest, WellFormedEdgesOfTheFormAreAccepted)
{
    // Moderate nesting is real data, not an attack.
    auto deep = ZD_GzipHandler::getValueTreeFromFile (writeBytes ("deep.xml", zlibWrap (nestedChildren (100))));
    // 100 levels is below maxNestingDepth, so the reader must accept it in full.
    ASSERT_TRUE (deep.isValid());

    // Counts child steps down to the leaf; nestedChildren (100) gives exactly 100.
    int depth = 0;
    for (auto t = deep; t.getNumChildren() > 0; t = t.getChild (0))
        ++depth;
    EXPECT_EQ (depth, 100);

    // Array nesting of 50 is accepted as well.
    EXPECT_TRUE (ZD_GzipHandler::getValueTreeFromFile (writeBytes ("arrays.xml", zlibWrap (nestedArrays (50)))).isValid());

    // Bytes after the first tree inside the stream are not looked at.
    auto withTrailer = binaryFormOf (sampleTree());
    // These three bytes follow a complete tree inside an intact stream, so they are not the "bytes
    // after the stream" that were refused earlier.
    withTrailer.append ("\x01\x02\x03", 3);
    expectIdentical (ZD_GzipHandler::getValueTreeFromFile (writeBytes ("trailer.xml", zlibWrap (withTrailer))), sampleTree());

    // A kind of value this build does not know is skipped, as the framework does.
    const auto unknownKind = RawForm().text ("T").count (2).text ("a").count (3).byte (42).bytes ({ 1, 2 }).text ("b").count (5).byte (1).bytes ({ 7, 0, 0, 0 }).count (0).block();
    const auto tree = ZD_GzipHandler::getValueTreeFromFile (writeBytes ("unknown.xml", zlibWrap (unknownKind)));
    ASSERT_TRUE (tree.isValid());
    // The unknown value is read as void, and the tree stays valid.
    EXPECT_TRUE (tree["a"].isVoid());
    EXPECT_EQ ((int) tree["b"], 7);
}

/** Flips, overwrites, inserts, deletes or cuts a few bytes. */
juce::MemoryBlock mutate (const juce::MemoryBlock& original, juce::Random& random)
{
    juce::MemoryBlock m (original);
    const auto edits = 1 + random.nextInt (4);

    // Stops early if earlier edits emptied the block, because nextInt needs a positive size for
    // the position.
    for (int e = 0; e < edits && m.getSize() > 0; ++e)
    {
        const auto at = (size_t) random.nextInt ((int) m.getSize());

        switch (random.nextInt (5))
        {
            case 0:
                // Flips exactly one bit of the byte, chosen from bits 0 to 7.
                m[at] = (char) (m[at] ^ (1 << random.nextInt (8)));
                break;
            case 1:
                m[at] = (char) random.nextInt (256);
                break;
            case 2:
            {
                const auto b = (char) random.nextInt (256);
                m.insert (&b, 1, at);
                break;
            }
            case 3:
                m.removeSection (at, 1 + (size_t) random.nextInt (8));
                break;
            default:
                m.setSize (at);
                break;
        }
    }

    return m;
}

TEST_F (ZD_GzipHandlerTest, RandomlyDamagedFilesNeverCrash)
{
    // A fixed seed makes any crashing input reproducible across runs.
    juce::Random random (20240611);
    const auto file = folder.getChildFile ("fuzz.xml");

    // Damage to the compressed bytes: stopped by the stream's checks.
    const auto compressed = zlibWrap (binaryFormOf (sampleTree()));

    for (int i = 0; i < 3000; ++i)
    {
        writeBytes ("fuzz.xml", mutate (compressed, random));
        // The result is ignored on purpose: damage can still leave valid content, so only the
        // absence of a crash is checked.
        ZD_GzipHandler::getValueTreeFromFile (file);
    }

    // Damage to the content inside an intact stream: reaches the tree reader itself.
    const auto binary = binaryFormOf (sampleTree());

    for (int i = 0; i < 3000; ++i)
    {
        // The damage is applied before compression here, so the stream is intact and the damaged
        // bytes reach the tree reader.
        writeBytes ("fuzz.xml", zlibWrap (mutate (binary, random)));
        ZD_GzipHandler::getValueTreeFromFile (file);
    }

    // Reaching here without a crash, a huge allocation or a framework assertion is the test.
}

TEST_F (ZD_GzipHandlerTest, WriteThatCannotHappenIsReported)
{
    // A regular file whose path is then used as a folder in the second case.
    const auto aFile = folder.getChildFile ("plain.txt");
    ASSERT_TRUE (aFile.replaceWithText ("not a folder"));
    // A folder sitting where the target file should go.
    const auto aFolder = folder.getChildFile ("props.xml");
    ASSERT_TRUE (aFolder.createDirectory().wasOk());

    const struct
    {
        const char* name;
        juce::File target;
    } cases[] = {
        { "a folder in the file's place", aFolder },
        { "a file in the parent folder's place", aFile.getChildFile ("props.xml") },
        { "no path", juce::File() },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (ZD_GzipHandler::writeValueTreeToFile (sampleTree(), c.target)) << c.name;

    // Failed writes must leave what was there untouched and must add nothing to the folder.
    EXPECT_TRUE (aFolder.isDirectory());
    EXPECT_EQ (aFile.loadFileAsString(), "not a folder");
    EXPECT_EQ (folderContents(), juce::StringArray ("plain.txt", "props.xml"));
}

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
// A user's file kept elsewhere (a synced folder) through a link: the write replaces the file
// the links lead to, as the system follows them, and every link stays a link.
TEST_F (ZD_GzipHandlerTest, AWriteThroughLinksReplacesTheFileTheyLeadToAndKeepsTheLinks)
{
    const auto named = folder.getChildFile ("Config/props.xml");
    const auto synced = folder.getChildFile ("Synced/props.xml");
    const auto between = folder.getChildFile ("Links/props.xml");
    const auto deepConfig = folder.getChildFile ("Deep/Config");

    // Creates the link's parent folder first, then a link at at pointing to target; the false
    // argument means an existing file at that path is not replaced.
    const auto link = [] (const juce::File& at, const juce::String& target)
    { return at.getParentDirectory().createDirectory().wasOk() && juce::File::createSymbolicLink (at, target, false); };

    const struct
    {
        const char* what;
        std::function<bool()> makeLinks;
        juce::File real;
        bool realThere;
        juce::Array<juce::File> links;
    } cases[] {
        { "a link to a file in another folder", [&]
          { return link (named, synced.getFullPathName()); },
          synced,
          true,
          { named } },
        { "a link to a file not there yet", [&]
          { return link (named, synced.getFullPathName()); },
          synced,
          false,
          { named } },
        { "two links one after another", [&]
          { return link (between, synced.getFullPathName()) && link (named, between.getFullPathName()); },
          synced,
          true,
          { named, between } },
        // "..", as the system takes it, from where the link really lies.
        { "a relative link in a linked folder", [&]
          { return link (named.getParentDirectory(), deepConfig.getFullPathName()) && link (deepConfig.getChildFile ("props.xml"), "../Synced/props.xml"); },
          folder.getChildFile ("Deep/Synced/props.xml"),
          true,
          { named } },
    };

    // setProperty returns the tree, so previous and next are one-property trees that differ only
    // in width.
    const auto previous = juce::ValueTree ("props").setProperty ("width", 1000, nullptr);
    const auto next = juce::ValueTree ("props").setProperty ("width", 1200, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Clears every folder a case may create, so the links and files of one case cannot affect
        // the next.
        for (const auto* name : { "Config", "Synced", "Links", "Deep" })
            ASSERT_TRUE (folder.getChildFile (name).deleteRecursively());

        ASSERT_TRUE (c.real.getParentDirectory().createDirectory().wasOk());
        // Writes the earlier content only when the case has the target file there beforehand;
        // otherwise the write through the link must create it.
        ASSERT_TRUE (! c.realThere || ZD_GzipHandler::writeValueTreeToFile (previous, c.real));
        ASSERT_TRUE (c.makeLinks());

        ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (next, named));

        // The write must not swap a link for a regular file, which checks that links stay in
        // place.
        for (const auto& l : c.links)
            EXPECT_TRUE (l.isSymbolicLink()) << l.getFullPathName();

        // The real file must itself stay a regular file and hold the new tree.
        EXPECT_FALSE (c.real.isSymbolicLink());
        EXPECT_TRUE (ZD_GzipHandler::getValueTreeFromFile (c.real).isEquivalentTo (next));
        EXPECT_TRUE (ZD_GzipHandler::getValueTreeFromFile (named).isEquivalentTo (next));
    }
}

using vellix::test::ScopedFileSizeLimit;

TEST_F (ZD_GzipHandlerTest, FailedWriteIsReportedAndKeepsThePreviousFile)
{
    const auto file = folder.getChildFile ("props.xml");
    const auto previous = sampleTree();
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (previous, file));

    // Random bytes do not compress; sizes below and above the output stream's buffer take
    // its two different write paths.
    for (const auto blobSize : { 20000, 100000 })
    {
        // Seeding with the blob size makes each size's noise fixed and different from the other.
        juce::Random random (blobSize);
        juce::MemoryBlock noise ((size_t) blobSize);
        random.fillBitsRandomly (noise.getData(), noise.getSize());

        juce::ValueTree larger ("props");
        larger.setProperty ("noise", noise, nullptr);

        bool written = true;
        {
            // The write is expected to fail while limit is in scope; it ends before the file is
            // read back.
            const ScopedFileSizeLimit limit (8192);
            written = ZD_GzipHandler::writeValueTreeToFile (larger, file);
        }

        EXPECT_FALSE (written) << blobSize;
        // The earlier file must still read back exactly, and no temporary file may remain beside
        // it.
        expectIdentical (ZD_GzipHandler::getValueTreeFromFile (file), previous);
        EXPECT_EQ (folderContents(), juce::StringArray ("props.xml")) << "temporary file left behind";
    }
}
#endif

TEST_F (ZD_GzipHandlerTest, ReaderNeverSeesAHalfWrittenFile)
{
    const auto file = folder.getChildFile ("UPB_md_lib.xml");

    auto first = sampleTree();
    auto second = sampleTree();
    // second is about 50 times as large as first, so alternating writes change the file's size a
    // lot and a partial file would be likely to show up.
    for (int i = 0; i < 50; ++i)
        second.appendChild (sampleTree(), nullptr);

    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (first, file));

    std::atomic<bool> writing { true };
    std::atomic<int> failedWrites { 0 };

    // Alternates second and first 200 times, counting every write that reports failure.
    std::thread writer ([&]
                        {
        for (int i = 0; i < 200; ++i)
            if (! ZD_GzipHandler::writeValueTreeToFile (i % 2 == 0 ? second : first, file))
                ++failedWrites;

        writing = false; });

    int reads = 0, unreadable = 0;

    // Keeps reading until the writer has finished, and reads at least once even if the writer
    // finishes first.
    while (writing || reads == 0)
    {
        const auto tree = ZD_GzipHandler::getValueTreeFromFile (file);
        ++reads;

        // Every read must give one of the two complete trees; an invalid or mixed tree counts as
        // unreadable.
        if (! (tree.isEquivalentTo (first) || tree.isEquivalentTo (second)))
            ++unreadable;
    }

    writer.join();

    EXPECT_EQ (failedWrites.load(), 0);
    EXPECT_EQ (unreadable, 0) << "of " << reads << " reads";
    // After all the writes, only the target file may be left in the folder.
    EXPECT_EQ (folderContents(), juce::StringArray ("UPB_md_lib.xml"));
}
} // namespace
