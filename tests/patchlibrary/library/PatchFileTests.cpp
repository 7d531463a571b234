/*
 * Tests for the patch file layer. They cover the exact text that PatchFile writes for a ValueTree
 * and the strict reader that turns text back into a tree. They check how parameter snapshots are
 * taken from a ParameterHost's state and applied back to it, and how a file is judged usable,
 * damaged or someone else's. They also check how PatchFile, PatchWriteBatch and ZD_GzipHandler
 * replace files while keeping links, permissions and group. Each test runs in a fresh scratch
 * folder, compares bytes with textOf and uses allFilesBelow to show that no temporary file was
 * left.
 */
#include "LibraryTestSupport.h"

#include "parameters/TimeUnit.h"
#include "parameters/VellixParameterLayout.h"

#include "patchlibrary/AtomicFileWrite.h"
#include "patchlibrary/PatchWriteBatch.h"
#include "patchlibrary/ZD_GzipHandler.h"

#include "support/ScopedFileSizeLimit.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace vellix::test;

namespace
{
// Gives each test its own empty folder; getNonexistentChildFile picks a name not yet in use, so
// repeated or parallel runs do not meet each other's files.
class PatchFileTest : public ::testing::Test
{
protected:
    // Only the name is chosen here; SetUp creates the folder and stops the test at once if that
    // fails, so no test writes into a folder that is not there.
    juce::File scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-patchfile", {});

    void SetUp() override { ASSERT_TRUE (scratch.createDirectory().wasOk()); }

    void TearDown() override
    {
        // Clears the read-only mark on a child named locked before the recursive delete, so such
        // an entry does not stop the folder from being removed.
        scratch.getChildFile ("locked").setReadOnly (false, false);
        scratch.deleteRecursively();
    }

    // Writes the bytes of text unchanged, zeros and malformed sequences included, so a test
    // controls exactly what the judge and reader see.
    juce::File writeText (const juce::String& name, const std::string& text)
    {
        auto file = scratch.getChildFile (name);
        file.replaceWithData (text.data(), text.size());
        return file;
    }

    // Passes a pointer and a length rather than a C string, so a zero byte inside text reaches the
    // parser instead of ending the input.
    static juce::ValueTree parse (const std::string& text) { return PatchFile::parseXml (text.data(), text.size()); }
};

// Pins the writer's default form byte for byte: CRLF line ends, a blank line after the
// declaration, two-space indents, self-closing empty elements, and metadata attributes wrapped
// under the first one.
TEST_F (PatchFileTest, WritesTheDefaultTextFormByteForByte)
{
    auto patch = makePatch ("Deep Bass", "Basses", "Dynamic,Mono,");
    auto parameters = patch.getChildWithName (paramDataID);
    // Empties parameter_data so that only the two PARAM entries below are written.
    parameters.removeAllChildren (nullptr);

    // The values are set as text, so the writer must emit them as they stand; the first is the
    // spelling a double gives for 0.005f.
    const std::vector<std::pair<const char*, const char*>> values { { "Amount", "0.004999999888241291" }, { "Mode", "1.0" } };

    for (const auto& [id, value] : values)
    {
        juce::ValueTree param { PatchFile::parameterID };
        param.setProperty (PatchFile::idID, id, nullptr);
        param.setProperty (PatchFile::valueID, value, nullptr);
        parameters.appendChild (param, nullptr);
    }

    // Attributes wrap once the ones already on the line pass 60 characters, aligned under the first.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "\r\n"
                                 "<patch>\r\n"
                                 "  <metadata name=\"Deep Bass\" author=\"Kim\" collection=\"Basses\" notes=\"\" category=\"Basses\"\r\n"
                                 "            types=\"Dynamic,Mono,\" timbres=\"\" favourite=\"0\" instrument=\"Vellix\"/>\r\n"
                                 "  <parameter_data>\r\n"
                                 "    <PARAM id=\"Amount\" value=\"0.004999999888241291\"/>\r\n"
                                 "    <PARAM id=\"Mode\" value=\"1.0\"/>\r\n"
                                 "  </parameter_data>\r\n"
                                 "</patch>\r\n";

    const auto file = scratch.getChildFile ("Deep Bass.xml");
    ASSERT_TRUE (PatchFile::writeFile (patch, file));
    EXPECT_EQ (textOf (file), expected);

    // Read and written again, the file is unchanged.
    ASSERT_TRUE (PatchFile::writeFile (PatchFile::readFile (file), file));
    EXPECT_EQ (textOf (file), expected);
}

// createParameterData lists every parameter of the state, including Record, which is never set
// here. The entries are sorted by identifier in character-code order, and each PARAM carries id
// and then value.
TEST_F (PatchFileTest, SnapshotHasOnePlainValuePerParameterInIdentifierOrder)
{
    ParameterHost host (makeSmallLayout());
    host.setPlain ("Amount", 0.005f);
    host.setPlain ("Mode", 1.0f);
    host.setPlain ("cutoff", 20000.0f);

    const auto data = PatchFile::createParameterData (host.state);
    ASSERT_TRUE (data.hasType (paramDataID));

    // Character-code order: capitals first.
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "Amount", "0.004999999888241291" }, { "Mode", "1.0" }, { "Record", "0.0" }, { "cutoff", "20000.0" }
    };

    // Four entries although only three parameters were set, because the snapshot takes every
    // parameter of the small layout, not only changed ones.
    ASSERT_EQ (data.getNumChildren(), (int) expected.size());

    for (int i = 0; i < data.getNumChildren(); ++i)
    {
        const auto param = data.getChild (i);
        EXPECT_TRUE (param.hasType (PatchFile::parameterID));
        // Property order is checked as well as the values, because the writer emits attributes in
        // that order and the text shows id before value.
        EXPECT_EQ (param.getPropertyName (0), PatchFile::idID);
        EXPECT_EQ (param.getPropertyName (1), PatchFile::valueID);
        EXPECT_EQ (param[PatchFile::idID].toString(), expected[(size_t) i].first);
        EXPECT_EQ (param[PatchFile::valueID].toString(), expected[(size_t) i].second);
    }
}

TEST_F (PatchFileTest, EveryParameterOfTheRealLayoutSurvivesAFile)
{
    // Both hosts are built from the same four time units and the same callback returning 1, so
    // their layouts match parameter for parameter.
    zandrel::ohm::mppi::TimeUnit performanceUnit, lfoUnit, xmodUnit, delayUnit;
    const auto makeHost = [&]
    {
        return std::make_unique<ParameterHost> (VellixParameterLayout::create ({ performanceUnit, lfoUnit, xmodUnit, delayUnit, []
                                                                                 { return 1; } }));
    };

    // source gets normalised values of 0.137 times (i + 1), wrapped into [0, 1) by fmod. Parameter
    // 0 gets 0.137, and parameter 7 gets 1.096 - 1 = 0.096, so the values sit away from the
    // defaults and differ from one another.
    auto source = makeHost();
    auto& parameters = source->getParameters();
    // Every later count is compared with this declared total, so a parameter missing from the
    // snapshot shows up.
    ASSERT_EQ (parameters.size(), VellixParameterLayout::numParameters);

    // Values off the defaults, spread over each range.
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (std::fmod (0.137f * (float) (i + 1), 1.0f));

    auto patch = makePatch ("Everything", "Tests");
    auto data = patch.getChildWithName (paramDataID);
    data.removeAllChildren (nullptr);

    for (const auto& param : PatchFile::createParameterData (source->state))
        data.appendChild (param.createCopy(), nullptr);

    // The loop that follows requires each identifier to compare strictly greater than the one
    // before, which proves the sort order and also rules out duplicates.
    ASSERT_EQ (data.getNumChildren(), VellixParameterLayout::numParameters);

    for (int i = 1; i < data.getNumChildren(); ++i)
        EXPECT_LT (data.getChild (i - 1)[PatchFile::idID].toString().compare (data.getChild (i)[PatchFile::idID].toString()), 0);

    const auto file = scratch.getChildFile ("Everything.xml");
    ASSERT_TRUE (PatchFile::writeFile (patch, file));
    const auto written = textOf (file);

    auto target = makeHost();
    // Only the parameter_data child of the tree read back is applied; the metadata never reaches
    // the host.
    PatchFile::applyParameterData (target->state, PatchFile::readFile (file).getChildWithName (paramDataID));

    for (const auto& param : data)
    {
        const auto id = param[PatchFile::idID].toString();
        // Each written id must name a parameter of the fresh host; otherwise the value comparison
        // below would have nothing to compare.
        auto* p = target->state.getParameter (id);
        ASSERT_NE (p, nullptr) << id;

        // Record is never restored from a patch.
        if (zandrel::ProcessorParameterBase::from (p)->restorable)
        {
            EXPECT_EQ (target->getPlain (id), source->getPlain (id)) << id;
        }
    }

    // A file written from the restored parameters is the same file.
    target->setPlain ("Record", source->getPlain ("Record"));
    // Record is copied across by hand just above because loading skips it; without that copy the
    // second snapshot would differ from the first in that one value.
    data.removeAllChildren (nullptr);

    for (const auto& param : PatchFile::createParameterData (target->state))
        data.appendChild (param.createCopy(), nullptr);

    // data is still a child of patch and now holds the target's snapshot, so this writes the
    // restored values to the same file for the byte comparison.
    ASSERT_TRUE (PatchFile::writeFile (patch, file));
    EXPECT_EQ (textOf (file), written);
}

// Text formatted from a float widened to double must narrow back to exactly that float, across
// tiny, negative, zero and near-maximum values.
TEST_F (PatchFileTest, ValueTextsReadBackToTheSameFloat)
{
    for (const auto value : { 0.005f, 1.0f, 0.0f, -24.0f, 0.1f, 1.0e-7f, 19999.99f, 3.4e38f })
    {
        // Formatting through double gives the same long spelling that the snapshot test expects
        // for 0.005f.
        const auto text = juce::var ((double) value).toString();
        const auto back = PatchFile::readParameterValue (text);
        ASSERT_TRUE (back.has_value()) << text;
        EXPECT_EQ (*back, value) << text;
    }

    EXPECT_EQ (juce::var ((double) 0.005f).toString(), "0.004999999888241291");
    EXPECT_EQ (juce::var ((double) 1.0f).toString(), "1.0");
    EXPECT_EQ (juce::var (0.0).toString(), "0.0");
}

// applyParameterData sets only PARAM children that have a known id and a usable value, clamps each
// value into its range, and leaves non-restorable and locked parameters untouched.
TEST_F (PatchFileTest, LoadingSetsNamedParametersAndSkipsTheRest)
{
    ParameterHost host (makeSmallLayout());
    host.setPlain ("Amount", 0.3f);
    host.setPlain ("Mode", 2.0f);
    host.setPlain ("cutoff", 500.0f);

    // Locked and non-restorable parameters keep their values as well.
    auto* record = zandrel::ProcessorParameterBase::from (host.state.getParameter ("Record"));
    // With restorable cleared, Record must ignore the 1.0 it is offered below.
    record->restorable = false;

    // Each entry tries one rule: a nan value, a value past Mode's range, a non-restorable target,
    // an unknown id, a PARAM without an id, and an element that is not PARAM.
    const auto data = parse ("<parameter_data>"
                             "<PARAM id=\"Amount\" value=\"nan\"/>"
                             "<PARAM id=\"Mode\" value=\"7\"/>"
                             "<PARAM id=\"Record\" value=\"1.0\"/>"
                             "<PARAM id=\"Unknown\" value=\"1.0\"/>"
                             "<PARAM value=\"1.0\"/>"
                             "<other id=\"cutoff\" value=\"inf\"/>"
                             "</parameter_data>");
    ASSERT_TRUE (data.isValid());

    PatchFile::applyParameterData (host.state, data);
    EXPECT_FLOAT_EQ (host.getPlain ("Amount"), 0.3f); // not finite: refused
    EXPECT_FLOAT_EQ (host.getPlain ("Mode"), 3.0f); // clamped into the range
    EXPECT_FLOAT_EQ (host.getPlain ("Record"), 0.0f);
    EXPECT_FLOAT_EQ (host.getPlain ("cutoff"), 500.0f);

    // The cases are applied one after another, so each starts from the value the one before left;
    // the two refusals at the end keep the 0.75 set just before them.
    const struct
    {
        const char* text;
        float expected;
    } cases[] = {
        { "abc", 0.0f }, // not a number reads as 0
        { "-3", 0.0f },
        { "0.75", 0.75f },
        { "1e39", 0.75f }, // beyond a float: refused, keeps the last value
        { "-inf", 0.75f },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree param { PatchFile::parameterID };
        param.setProperty (PatchFile::idID, "Amount", nullptr);
        param.setProperty (PatchFile::valueID, c.text, nullptr);
        // A fresh one-entry parameter_data for each case, so no other entry touches Amount.
        juce::ValueTree single { paramDataID };
        single.appendChild (param, nullptr);

        PatchFile::applyParameterData (host.state, single);
        EXPECT_FLOAT_EQ (host.getPlain ("Amount"), c.expected) << c.text;
    }

    // Once locked, even a valid in-range value is ignored, and Amount keeps the 0.75 from the last
    // case.
    zandrel::ProcessorParameterBase::from (host.state.getParameter ("Amount"))->locked = true;
    PatchFile::applyParameterData (host.state, parse ("<parameter_data><PARAM id=\"Amount\" value=\"0.1\"/></parameter_data>"));
    EXPECT_FLOAT_EQ (host.getPlain ("Amount"), 0.75f);
}

// The reader must accept a byte order mark, a declaration, comments, processing instructions,
// text, CDATA, blanks inside tags and around equals signs, either quote style, and named and
// numeric character references.
TEST_F (PatchFileTest, ReaderAcceptsWellFormedLayouts)
{
    const char* documents[] = {
        "<patch><metadata name='x'/><parameter_data/></patch>",
        "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- saved by hand -->\n<patch>\n<metadata name=\"x\"/>text<![CDATA[<raw>]]><?pi x?>\n<parameter_data></parameter_data  >\n</patch>\n<!-- end -->",
        "<patch\n\tattribute = \"a &amp; b &lt;&gt; &quot;&apos; &#233;&#x1F3B9;\"/>",
    };

    for (const auto* document : documents)
    {
        const auto tree = parse (document);
        EXPECT_TRUE (tree.hasType (PatchFile::patchID)) << document;
    }

    // The references must decode to their characters, including a hex reference past U+FFFF.
    EXPECT_EQ (parse (documents[2])["attribute"].toString(), juce::String (juce::CharPointer_UTF8 ("a & b <> \"' \xc3\xa9\xf0\x9f\x8e\xb9")));

    // Only elements count as children: the text, CDATA and processing instruction between them add
    // none, so the second document's patch has exactly two.
    const auto tree = parse (documents[1]);
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0)[nameID].toString(), "x");
}

// Which files of a patch folder are patches, which are this instrument's own patches that are
// damaged (the only files ever offered to the trash) and which belong to someone else.
TEST_F (PatchFileTest, JudgesWhoseFileItIsAndWhetherItIsDamaged)
{
    using Standing = PatchFile::Standing;

    // whole holds the full set of metadata attributes short of instrument; ours adds this
    // instrument's name.
    const std::string whole = "name='Pad' author='' collection='User' notes='' category='' types='' timbres='' favourite='0'";
    const std::string ours = whole + " instrument='Vellix'";

    struct Case
    {
        std::string document;
        Standing standing;
    };

    // Usable needs a patch root with complete metadata and parameter_data, whoever wrote it. Our
    // instrument with anything missing, or with an empty collection, is damaged. A patch root
    // without metadata is withoutMetadata. Other roots, incomplete patches of another or
    // differently spelt instrument, and unparsable text are notOurs.
    const Case cases[] = {
        { "<patch><metadata " + ours + "/><parameter_data/></patch>", Standing::usable },
        // Complete patches are listed whoever wrote them, as they always were.
        { "<patch><metadata " + whole + " instrument='Other'/><parameter_data/></patch>", Standing::usable },

        { "<patch><metadata " + ours + "/></patch>", Standing::damaged },
        { "<patch><metadata name='Pad' collection='User' instrument='Vellix'/><parameter_data/></patch>", Standing::damaged },
        { "<patch><metadata " + juce::String (ours).replace ("collection='User'", "collection=''").toStdString() + "/><parameter_data/></patch>", Standing::damaged },
        { "<patch><metadata instrument='Vellix'/></patch>", Standing::damaged },

        // Nothing says the file is ours: another program's preset or a patch of another instrument.
        { "<patch><metadata " + whole + "/></patch>", Standing::notOurs },
        { "<patch><metadata name='Lead' instrument='Other'/><parameter_data/></patch>", Standing::notOurs },
        { "<patch><metadata name='Lead' instrument='vellix'/><parameter_data/></patch>", Standing::notOurs },
        { "<patch version='2'><param id='cutoff' value='0.5'/></patch>", Standing::withoutMetadata },
        { "<preset><metadata " + ours + "/><parameter_data/></preset>", Standing::notOurs },
        { "<configuration><entry key='a'/></configuration>", Standing::notOurs },
        { "shopping list: milk, bread", Standing::notOurs },
        { "<patch><metadata " + ours + "/><parameter_data/>", Standing::notOurs }, // cut short: not XML
    };

    for (const auto& c : cases)
        EXPECT_EQ (PatchFile::judge (parse (c.document)), c.standing) << c.document;

    // A default tree is what parse returns for unreadable text, so it judges the same as the
    // cut-short document above.
    EXPECT_EQ (PatchFile::judge ({}), Standing::notOurs);
}

// A file that does not read as a document is ours, and damaged, when its beginning shows one of
// our patches: a patch cut short by a half-written or half-copied file. Anything less certain
// is someone else's.
TEST_F (PatchFileTest, ABeginningShowingOurPatchMarksAFileThatDoesNotReadAsOurs)
{
    // beginsAsOurPatch looks only at the first beginningSize bytes. It says yes only when a patch
    // root comes first, holds a metadata element directly under it whose tag is whole, and that
    // tag has a single instrument attribute equal to this instrument's name after references are
    // read.
    auto patch = makePatch ("Pad", "User");
    // Non-ASCII notes put multi-byte UTF-8 before every cut point, so the scan must pass over
    // them.
    patch.getChildWithName (metaDataID).setProperty (notesID, juce::String (juce::CharPointer_UTF8 ("A note \xe2\x80\x94 with a dash")), nullptr);
    const auto written = PatchFile::toText (patch).toStdString();
    // Offset just past the self-closing end of the metadata tag, found by searching for /> after
    // <metadata.
    const auto metadataEnd = written.find ("/>", written.find ("<metadata")) + 2;
    // A cut at this offset leaves the metadata without its instrument attribute.
    const auto instrumentAt = written.find ("instrument=");
    ASSERT_NE (instrumentAt, std::string::npos);

    const std::string ours = "<patch><metadata name='Pad' instrument='Vellix'/>";
    // A comment body this long pushes the root past the examined part, which the last case but one
    // relies on.
    const std::string comment (PatchFile::beginningSize, 'x');

    struct Case
    {
        std::string bytes;
        bool ours;
        const char* what;
    };

    // Padding or half a character after the metadata does not matter because the verdict needs
    // only the bytes up to the metadata's end; anything not well formed before the root makes the
    // answer no.
    const Case cases[] = {
        { written.substr (0, metadataEnd), true, "cut right after the metadata" },
        { written.substr (0, written.find ("<PARAM") + 5), true, "cut among the parameters" },
        { written.substr (0, written.size() - 3), true, "cut in the last end tag" },
        { written.substr (0, metadataEnd) + std::string (4096, '\0'), true, "a copy that stopped, zeros after" },
        { written.substr (0, metadataEnd) + "\xe2\x80", true, "half a character at the cut" },
        { "\xef\xbb\xbf<?xml version='1.0'?>\n<!-- by hand -->\n <patch >\r\n\t<metadata\n instrument = \"Vellix\" name='Pad' >", true, "declaration, comment, blanks and quotes either way" },
        { "<patch><parameter_data><PARAM id='a' value='1'/></parameter_data><metadata instrument='Vellix'/><param", true, "metadata after the parameters" },
        { "<patch><metadata instrument='Vel&#108;ix'/>", true, "a character reference, read as the judge reads it" },

        { written.substr (0, instrumentAt), false, "cut before the instrument" },
        { written.substr (0, metadataEnd - 2), false, "the metadata's tag not whole" },
        { "<patch><metadata instrument='vellix'/>", false, "another spelling" },
        { "<patch><metadata instrument='Vellix '/>", false, "a blank more" },
        { "<patch><metadata instrument='Other'/>", false, "another instrument" },
        { "<patch><metadata name='Pad'/><parameter_data>", false, "nothing says whose" },
        { "<patch instrument='Vellix'><parameter_data>", false, "the root is not where a patch says whose it is" },
        { "<preset><metadata instrument='Vellix'/>", false, "another root" },
        { "<patch><group><metadata instrument='Vellix'/>", false, "metadata deeper down" },
        { "<patch><metadata instrument='Vellix' instrument='Other'/>", false, "an attribute twice" },
        { "junk<patch><metadata instrument='Vellix'/>", false, "text before the root" },
        { "<!DOCTYPE patch><patch><metadata instrument='Vellix'/>", false, "a document type" },
        { "<!-- open" + ours, false, "a comment never closed" },
        { std::string ("<?xml version='1.0'?>\0", 22) + ours, false, "a zero before the root" },
        { "\xff" + ours, false, "not UTF-8 before the root" },
        { "<!--" + comment + "-->" + ours, false, "beyond the part read" },
        { "", false, "empty" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PatchFile::beginsAsOurPatch (c.bytes.data(), c.bytes.size()), c.ours) << c.what;

    // A null pointer with a nonzero length must give false without being read.
    EXPECT_FALSE (PatchFile::beginsAsOurPatch (nullptr, 10));
}

// judgeFile parses the whole file and falls back to the beginning check only when parsing fails. A
// cut file that shows our beginning is damaged but gives no tree, and a file past the size bound
// is tooLarge and is never read.
TEST_F (PatchFileTest, JudgingAFileReadsWholeFilesAndBeginningsOfCutOnesButNoFileTooLargeToRead)
{
    using Standing = PatchFile::Standing;

    const auto written = PatchFile::toText (makePatch ("Pad", "User")).toStdString();
    // The cut lands inside the first PARAM tag, so the metadata is whole but the document is not.
    const auto cut = written.substr (0, written.find ("<PARAM") + 5);

    struct Case
    {
        juce::String name;
        std::string text;
        Standing standing;
        bool read;
    };

    const Case cases[] = {
        { "Whole.xml", written, Standing::usable, true },
        { "Cut.xml", cut, Standing::damaged, false },
        { "Incomplete.xml", "<patch><metadata name='Pad' instrument='Vellix'/></patch>", Standing::damaged, true },
        { "Preset.xml", "<preset format='2'><param id='cutoff'/>", Standing::notOurs, false },
        { "Other.xml", "<patch><metadata instrument='Other'/><parameter_data>", Standing::notOurs, false },
        // Whole, and ours by its beginning, but past the bound: never read, never taken for cut short.
        { "Large.xml", written + std::string ((size_t) 17 * 1024 * 1024, ' '), Standing::tooLarge, false },
    };

    // The tree is valid only where the whole file parsed (Whole and Incomplete); cut, foreign and
    // oversized files give none.
    for (const auto& c : cases)
    {
        const auto judged = PatchFile::judgeFile (writeText (c.name, c.text));
        EXPECT_EQ (judged.standing, c.standing) << c.name;
        EXPECT_EQ (judged.tree.isValid(), c.read) << c.name;
    }

    // Nothing to read: a missing file, a folder.
    EXPECT_EQ (PatchFile::judgeFile (scratch.getChildFile ("missing.xml")).standing, Standing::notOurs);
    // A folder is judged like a missing file, since there is nothing to read.
    EXPECT_EQ (PatchFile::judgeFile (scratch).standing, Standing::notOurs);
}

TEST_F (PatchFileTest, ReaderRefusesDocumentsThatAreNotWellFormedOrUnsafe)
{
    // One level past the limit: for a limit of N this builds N + 1 opening tags and then N + 1
    // closing ones.
    const std::string nested = []
    {
        std::string text;

        for (int i = 0; i < PatchFile::maxNestingDepth + 1; ++i)
            text += "<a>";

        for (int i = 0; i < PatchFile::maxNestingDepth + 1; ++i)
            text += "</a>";

        return text;
    }();

    // The list covers empty and truncated input, mismatched or repeated roots, trailing text,
    // duplicate or badly named attributes, missing quotes or blanks, a raw < in a value, unknown
    // or invalid references, control and zero bytes, malformed UTF-8 in values and names, any
    // document type declaration, and unterminated comments and CDATA.
    const std::string documents[] = {
        "",
        "not xml",
        "<patch>",
        "<patch></other>",
        "<patch/><patch/>",
        "<patch/>trailing",
        "<patch a=\"1\" a=\"2\"/>",
        "<patch 1d=\"1\"/>",
        "<1patch/>",
        "<patch a=\"x\"b=\"y\"/>",
        "<patch a=x/>",
        "<patch a=\"<\"/>",
        "<patch a=\"&unknown;\"/>",
        "<patch a=\"&#0;\"/>",
        "<patch a=\"&#xD800;\"/>",
        "<patch a=\"&#99999999999;\"/>",
        "<patch a=\"\x01\"/>",
        std::string ("<patch a=\"\0\"/>", 13),
        "<patch a=\"\xc3\"/>",
        // Malformed UTF-8 that a lenient check lets through would be written back changed.
        "<patch a=\"\xc1\xb2\"/>", // overlong
        "<patch a=\"\xe0\x80\xaf\"/>", // overlong
        "<patch a=\"\xed\xa0\x80\"/>", // a surrogate
        "<patch a=\"\xf4\x90\x80\x80\"/>", // beyond U+10FFFF
        "<patch\xc1\xb2/>",
        "<!DOCTYPE patch [<!ENTITY a \"&a;\">]><patch a=\"&a;\"/>",
        "<!DOCTYPE patch SYSTEM \"/etc/passwd\"><patch/>",
        "<patch><!DOCTYPE x></patch>",
        "<patch><!-- unterminated </patch>",
        "<patch><![CDATA[ unterminated </patch>",
        nested,
    };

    for (const auto& document : documents)
        EXPECT_FALSE (parse (document).isValid()) << document;

    // An empty element one level below the limit is as deep as an open one: the writer
    // would refuse it.
    std::string emptyTooDeep;

    // maxNestingDepth levels of a plus the empty b inside them is one level more than allowed,
    // even though b never opens a body.
    for (int i = 0; i < PatchFile::maxNestingDepth; ++i)
        emptyTooDeep += "<a>";

    emptyTooDeep += "<b/>";

    for (int i = 0; i < PatchFile::maxNestingDepth; ++i)
        emptyTooDeep += "</a>";

    EXPECT_FALSE (parse (emptyTooDeep).isValid());

    // Just inside the nesting limit is fine.
    std::string deepest;

    // Exactly maxNestingDepth levels is the deepest document accepted.
    for (int i = 0; i < PatchFile::maxNestingDepth; ++i)
        deepest += "<a>";

    for (int i = 0; i < PatchFile::maxNestingDepth; ++i)
        deepest += "</a>";

    EXPECT_TRUE (parse (deepest).isValid());
}

// A failed write must leave the existing file byte for byte as it was and report false, whatever
// the cause.
TEST_F (PatchFileTest, WritesAreAtomicAndFailuresAreReported)
{
    const auto patch = makePatch ("Keep", "Basses");
    const auto file = scratch.getChildFile ("Keep.xml");
    ASSERT_TRUE (PatchFile::writeFile (patch, file));
    const auto before = textOf (file);

    // Trees that have no XML form are refused before the file is touched.
    auto binary = patch.createCopy();
    // A binary MemoryBlock value and an attribute name beginning with a digit have no XML
    // spelling; together with an invalid tree, all three are refused before Keep.xml is opened.
    binary.getChildWithName (metaDataID).setProperty (notesID, juce::var (juce::MemoryBlock (4, true)), nullptr);
    auto badName = patch.createCopy();
    badName.getChildWithName (metaDataID).setProperty ("1st", "x", nullptr);

    EXPECT_FALSE (PatchFile::writeFile (binary, file));
    EXPECT_FALSE (PatchFile::writeFile (badName, file));
    EXPECT_FALSE (PatchFile::writeFile (juce::ValueTree(), file));
    EXPECT_EQ (textOf (file), before);

    // A target in a missing folder fails, and the folder is not created along the way.
    EXPECT_FALSE (PatchFile::writeFile (patch, scratch.getChildFile ("missing/Keep.xml")));
    EXPECT_FALSE (scratch.getChildFile ("missing").exists());
    // The scratch folder itself as a target fails too.
    EXPECT_FALSE (PatchFile::writeFile (patch, scratch));

    // This check runs only when unwritableFolder returns a non-empty File.
    if (const auto locked = unwritableFolder (scratch); locked != juce::File())
    {
        EXPECT_FALSE (PatchFile::writeFile (patch, locked.getChildFile ("Keep.xml")));
    }

    // A file marked read-only is kept, although its folder (or the superuser) would let it be replaced.
    const auto readOnly = scratch.getChildFile ("Locked.xml");
    ASSERT_TRUE (PatchFile::writeFile (patch, readOnly));
    ASSERT_TRUE (readOnly.setReadOnly (true));
    EXPECT_FALSE (PatchFile::writeFile (makePatch ("Changed", "Basses"), readOnly));
    EXPECT_EQ (textOf (readOnly), before);
    ASSERT_TRUE (readOnly.setReadOnly (false));
    // Removed so that the count below sees only Keep.xml.
    ASSERT_TRUE (readOnly.deleteFile());

    // No temporary file is left behind.
    EXPECT_EQ (allFilesBelow (scratch).size(), 1);

    // A link keeps pointing at the rewritten file.
    const auto link = scratch.getChildFile ("Link.xml");
    // Makes Link.xml point at Keep.xml, overwriting anything already at that name.
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    ASSERT_TRUE (PatchFile::writeFile (makePatch ("Changed", "Basses"), link));
    EXPECT_TRUE (link.isSymbolicLink());
    // Reading the target shows that the write went through the link rather than replacing the link
    // with a plain file.
    EXPECT_EQ (PatchFile::readFile (file).getChildWithName (metaDataID)[nameID].toString(), "Changed");
}

TEST_F (PatchFileTest, RewriteChangesOneAttributeAndKeepsEverythingElse)
{
    const auto file = scratch.getChildFile ("Lead.xml");
    auto patch = makePatch ("Lead", "Leads", "Mono,");
    // alpha is saved before the rewrite, so the rewrite must carry an extra attribute through
    // unchanged.
    patch.getChildWithName (metaDataID).setProperty (alphaID, "23", nullptr);
    ASSERT_TRUE (PatchFile::writeFile (patch, file));

    // rewrite reads the file, hands the tree to the callback and writes the result; the expected
    // text is the same edit made to the in-memory patch.
    ASSERT_TRUE (PatchFile::rewrite (file, [] (juce::ValueTree& p)
                                     { p.getChildWithName (metaDataID).setProperty (favID, "1", nullptr); }));

    patch.getChildWithName (metaDataID).setProperty (favID, "1", nullptr);
    EXPECT_EQ (textOf (file), PatchFile::toText (patch).toStdString());

    // A file that does not read as a patch is left alone rather than replaced by nothing.
    const std::string damaged = "<patch><metadata name=\"Lead\"";
    const auto damagedFile = writeText ("Damaged.xml", damaged);
    const auto other = writeText ("Other.xml", "<preset/>");
    bool called = false;

    // A cut patch, a file with another root and a missing file are all refused before the callback
    // runs, and the existing bytes stay as they were.
    EXPECT_FALSE (PatchFile::rewrite (damagedFile, [&] (juce::ValueTree&)
                                      { called = true; }));
    EXPECT_FALSE (PatchFile::rewrite (other, [&] (juce::ValueTree&)
                                      { called = true; }));
    EXPECT_FALSE (PatchFile::rewrite (scratch.getChildFile ("Gone.xml"), [&] (juce::ValueTree&)
                                      { called = true; }));
    EXPECT_FALSE (called);
    EXPECT_EQ (textOf (damagedFile), damaged);
    EXPECT_EQ (textOf (other), "<preset/>");
}

/** The ways a patch file (or the library beside it) is written over: each true when the new
    content is in place. */
struct Writer
{
    const char* what;
    std::function<bool (const juce::File&)> write;
};

// The four ways that the tests below replace a file: rewriting the favourite flag, a plain
// writeFile, a one-entry PatchWriteBatch, and the gzip handler's tree writer.
std::vector<Writer> writersOver()
{
    return {
        { "a heart or a rank", [] (const juce::File& file)
          { return PatchFile::rewrite (file, [] (juce::ValueTree& patch)
                                       { patch.getChildWithName (metaDataID).setProperty (favID, "1", nullptr); }); } },
        { "a save", [] (const juce::File& file)
          { return PatchFile::writeFile (makePatch ("Saved", "Leads"), file); } },
        { "a collection's batch", [] (const juce::File& file)
          {
              PatchWriteBatch batch;
              batch.add (makePatch ("Renamed", "New"), file);
              batch.commit();
              // A batch reports per file; with one entry, the first result says whether this write
              // landed.
              return batch.getResults().front().state == PatchWriteBatch::Result::State::written;
          } },
        { "the library file's writer", [] (const juce::File& file)
          { return ZD_GzipHandler::writeValueTreeToFile (makePatch ("Stored", "Leads"), file); } },
    };
}

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
// For each writer, writing over a file keeps its mode bits and group; a file created new gets 0644
// less the umask.
TEST_F (PatchFileTest, AFileWrittenOverKeepsItsPermissionsAndGroupAndANewOneIsCreatedAsBefore)
{
    struct stat info;
    const auto statOf = [&info] (const juce::File& file)
    { return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0; };

    // A group the test may give a file to other than its own, if any.
    gid_t otherGroup = getegid();

    // As root any group may be given, so one other than the effective group is picked. Otherwise
    // the last supplementary group that differs from it is used, or the effective group itself if
    // there is none.
    if (geteuid() == 0)
    {
        otherGroup = getegid() == 1 ? 2 : 1;
    }
    else
    {
        // getgroups returns -1 when there are more than 64 groups, and the loop then runs zero
        // times.
        gid_t groups[64];
        const auto count = getgroups (64, groups);

        for (int i = 0; i < count; ++i)
            if (groups[i] != getegid())
                otherGroup = groups[i];
    }

    const auto file = scratch.getChildFile ("Kept.xml");

    for (const mode_t mode : { 0600, 0664, 0640 })
    {
        for (const auto& writer : writersOver())
        {
            SCOPED_TRACE (juce::String (writer.what) + ", mode " + juce::String::formatted ("%o", (unsigned) mode));
            // Every round restores old content, mode and group, so nothing from the previous
            // writer carries over.
            ASSERT_TRUE (file.replaceWithText (PatchFile::toText (makePatch ("Kept", "Old"))));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
            // An owner of -1 leaves the user unchanged and sets only the group.
            ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), (uid_t) -1, otherGroup), 0);
            const auto before = textOf (file);

            ASSERT_TRUE (writer.write (file));
            EXPECT_NE (textOf (file), before);
            ASSERT_TRUE (statOf (file));
            // The mask keeps permission, setuid, setgid and sticky bits and drops the file type.
            EXPECT_EQ (info.st_mode & 07777, mode);
            EXPECT_EQ (info.st_gid, otherGroup);
            // A single file shows that the writer's temporary file was renamed into place or
            // removed.
            EXPECT_EQ (allFilesBelow (scratch).size(), 1);
        }
    }

    // A file that was not there takes what the framework's files take.
    const auto mask = ::umask (0);
    ::umask (mask);

    // umask can only be read by setting it, so the two calls above put back what they read. With
    // umask 022 a new file should have 0644 & ~022 = 0644, and with 077 it should have 0600.
    for (const auto& writer : writersOver())
    {
        SCOPED_TRACE (writer.what);
        ASSERT_TRUE (file.deleteFile());

        // A heart needs a patch there to rewrite, saved new; the others write a new file.
        if (juce::String (writer.what).startsWith ("a heart"))
        {
            ASSERT_TRUE (PatchFile::writeFile (makePatch ("Kept", "Old"), file));
        }

        ASSERT_TRUE (writer.write (file));

        ASSERT_TRUE (statOf (file));
        EXPECT_EQ (info.st_mode & 07777, 0644 & ~mask);
    }
}
#endif

TEST_F (PatchFileTest, AWriteThroughAChainOfLinksReplacesTheFileAtItsEndAndKeepsEveryLink)
{
    const auto real = scratch.getChildFile ("Real/Lead.xml");
    const auto middle = scratch.getChildFile ("Middle/Lead.xml");
    const auto first = scratch.getChildFile ("Lead.xml");

    for (const auto& writer : writersOver())
    {
        SCOPED_TRACE (writer.what);
        // The folder is rebuilt for each writer, so every round starts with the same two links and
        // one real file.
        ASSERT_TRUE (scratch.deleteRecursively() && scratch.createDirectory().wasOk());
        ASSERT_TRUE (real.getParentDirectory().createDirectory().wasOk() && middle.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (real.replaceWithText (PatchFile::toText (makePatch ("Lead", "Old"))));
        // Relative targets, taken from the folder each link lies in.
        ASSERT_TRUE (juce::File::createSymbolicLink (middle, "../Real/Lead.xml", false));
        ASSERT_TRUE (juce::File::createSymbolicLink (first, "Middle/Lead.xml", false));
        const auto before = textOf (real);

        ASSERT_TRUE (writer.write (first));
        EXPECT_NE (textOf (real), before) << "the file the chain ends at";
        EXPECT_TRUE (first.isSymbolicLink());
        EXPECT_TRUE (middle.isSymbolicLink());
        // The stored link text is compared, not what it resolves to, so both links must keep their
        // relative targets exactly.
        EXPECT_EQ (first.getNativeLinkedTarget(), "Middle/Lead.xml");
        EXPECT_EQ (middle.getNativeLinkedTarget(), "../Real/Lead.xml");
        // Only Real is counted, because the links lie in other folders.
        EXPECT_EQ (allFilesBelow (scratch.getChildFile ("Real")).size(), 1) << "no temporary file left";
    }
}

TEST_F (PatchFileTest, ABatchPutsEveryFileInPlaceWithOneSyncForEachStepAndOneForItsRenames)
{
    const auto folders = std::array<juce::File, 2> { scratch.getChildFile ("A"), scratch.getChildFile ("B") };
    std::vector<juce::File> files;

    for (int i = 0; i < 10; ++i)
    {
        // Files alternate between A and B. The test i % 4 < 2 makes files 0, 1, 4, 5, 8 and 9
        // exist beforehand, so each folder gets both replaced and new files.
        const auto& folder = folders[(size_t) i % 2];
        ASSERT_TRUE (folder.createDirectory().wasOk());
        files.push_back (folder.getChildFile ("P" + juce::String (i) + ".xml"));

        // Every other file is there before, with the old content.
        if (i % 4 < 2)
        {
            ASSERT_TRUE (files.back().replaceWithText (PatchFile::toText (makePatch ("P" + juce::String (i), "Old"))));
        }
    }

    // Four files per step turn ten files into steps of 4, 4 and 2.
    constexpr size_t filesPerStep = 4;
    // The sync count is global, so only the difference across this batch is checked.
    const auto syncsBefore = AtomicFileWrite::syncCalls();

    {
        PatchWriteBatch batch (filesPerStep);

        for (size_t i = 0; i < files.size(); ++i)
        {
            // add returns the entry's index. numStaged runs 1, 2, 3 and drops to 0 on every fourth
            // add, when a full step leaves the stage.
            EXPECT_EQ (batch.add (makePatch ("P" + juce::String ((int) i), "New"), files[i]), i);
            EXPECT_EQ (batch.numStaged(), (i + 1) % filesPerStep);
        }

        batch.commit();

        for (size_t i = 0; i < files.size(); ++i)
        {
            const auto& result = batch.getResults()[i];
            EXPECT_EQ (result.file, files[i]);
            EXPECT_EQ (result.state, PatchWriteBatch::Result::State::written) << result.whyNot;
            EXPECT_EQ (textOf (files[i]), PatchFile::toText (makePatch ("P" + juce::String ((int) i), "New")).toStdString());
        }
    }

    // Three steps, each synced before its renames and after them: per-file syncs would be ten.
    EXPECT_LE (AtomicFileWrite::syncCalls() - syncsBefore, 2 * 3);
    EXPECT_EQ (allFilesBelow (scratch).size(), (int) files.size()) << "no temporary file left";

    // A batch dropped, or gone before its commit, leaves every file as it was.
    for (const auto drops : { true, false })
    {
        // When drops is false, the batch goes out of scope with neither commit nor drop.
        PatchWriteBatch batch;
        batch.add (makePatch ("Dropped", "Dropped"), files[0]);
        batch.add (makePatch ("Dropped", "Dropped"), scratch.getChildFile ("A/Fresh.xml"));

        if (drops)
        {
            batch.drop();
            // The second entry was a new file; once dropped it is never created, as the count
            // below confirms.
            EXPECT_EQ (batch.getResults()[1].state, PatchWriteBatch::Result::State::dropped);
        }
    }

    // files[0] still holds what the committed batch above wrote.
    EXPECT_EQ (textOf (files[0]), PatchFile::toText (makePatch ("P0", "New")).toStdString());
    EXPECT_EQ (allFilesBelow (scratch).size(), (int) files.size());
}

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
TEST_F (PatchFileTest, ABatchOnAFullDiskFailsEachFileWithTheSystemsReasonAndLeavesItAsItWas)
{
    const auto old = [] (int i)
    { return PatchFile::toText (makePatch ("P" + juce::String (i), "Old")).toStdString(); };
    const auto readOnly = scratch.getChildFile ("Locked.xml");

    // A file size limit of 0 or 64 bytes is smaller than any patch text, so every write fails with
    // EFBIG, while the read-only file fails with EACCES.
    for (const rlim_t room : { (rlim_t) 0, (rlim_t) 64 })
    {
        SCOPED_TRACE ("room for " + juce::String ((int) room) + " bytes");
        ASSERT_TRUE (scratch.deleteRecursively() && scratch.createDirectory().wasOk());
        std::vector<juce::File> files;

        for (int i = 0; i < 5; ++i)
        {
            files.push_back (scratch.getChildFile ("P" + juce::String (i) + ".xml"));

            if (i < 3)
            {
                ASSERT_TRUE (files.back().replaceWithText (old (i)));
            }
        }

        // Six files in steps of two: three existing, two new and one existing read-only file.
        files.push_back (readOnly);
        ASSERT_TRUE (readOnly.replaceWithText (old (5)) && readOnly.setReadOnly (true));

        PatchWriteBatch batch (2);

        {
            // The limit holds only while adding and committing, so the reads below work normally.
            ScopedFileSizeLimit fullDisk (room);

            for (size_t i = 0; i < files.size(); ++i)
                batch.add (makePatch ("P" + juce::String ((int) i), "New"), files[i]);

            batch.commit();
        }

        // Clearing the mark lets the next round and TearDown delete the file.
        ASSERT_TRUE (readOnly.setReadOnly (false));

        for (size_t i = 0; i < files.size(); ++i)
        {
            const auto& result = batch.getResults()[i];
            EXPECT_EQ (result.state, PatchWriteBatch::Result::State::failed) << i;
            EXPECT_EQ (result.whyNot, std::strerror (files[i] == readOnly ? EACCES : EFBIG)) << i;

            if (i < 3 || files[i] == readOnly)
            {
                EXPECT_EQ (textOf (files[i]), old ((int) i)) << i;
            }
            else
            {
                EXPECT_FALSE (files[i].exists()) << i;
            }
        }

        // Three old files plus the read-only one; the two new files were never created.
        EXPECT_EQ (allFilesBelow (scratch).size(), 4) << "no temporary file left";
    }
}
#endif

// legalFileName trims blanks and trailing dots and spaces, removes separators, colons, control and
// reserved characters and leading dots, and leaves names made only of dots or blanks empty.
TEST_F (PatchFileTest, PatchNamesBecomeFileNamesInsideTheirFolder)
{
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        { "Deep Bass", "Deep Bass" },
        { "  Pad #2, soft  ", "Pad #2, soft" },
        { "../../evil", "evil" },
        { "a/b\\c", "abc" },
        { "C:evil", "Cevil" },
        { "..", "" },
        { ".", "" },
        { "", "" },
        { "   ", "" },
        { ".hidden", "hidden" },
        { "name. . ", "name" },
        { "line\nbreak\ttab", "linebreaktab" },
        { "what?<*>|\"", "what" },
        { "~root", "~root" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PatchFile::legalFileName (c.name), juce::String (c.expected)) << c.name;

    // 400 two-byte characters make 800 bytes; the result must be cut to at most 200 bytes without
    // becoming empty.
    const auto longName = PatchFile::legalFileName (juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 400));
    EXPECT_LE (longName.getNumBytesAsUTF8(), (size_t) 200);
    EXPECT_GT (longName.length(), 0);
}

// Only an absolute path becomes a File; empty, relative, home-relative and UNC-style paths give an
// empty File.
TEST_F (PatchFileTest, StoredPathsMustBeAbsolute)
{
    EXPECT_EQ (PatchFile::fileFromStoredPath ("/a/b.xml"), juce::File ("/a/b.xml"));

    for (const auto* path : { "", "relative/b.xml", "~/b.xml", "\\\\server\\b.xml" })
        EXPECT_EQ (PatchFile::fileFromStoredPath (path), juce::File()) << path;
}

// Three thousand mutations of a written patch, from a fixed seed so any failure repeats. Each is
// either refused by parseXml or applied and written again without non-finite values or empty text.
TEST_F (PatchFileTest, MutatedPatchFilesAreRefusedOrReadWithoutHarm)
{
    // A name containing & and < makes the writer escape characters, so mutations also land in
    // references.
    auto patch = makePatch ("Fuzz & <Friends>", "Tests", "A,B,");
    ParameterHost host (makeSmallLayout());
    auto data = patch.getChildWithName (paramDataID);
    data.removeAllChildren (nullptr);

    for (const auto& param : PatchFile::createParameterData (host.state))
        data.appendChild (param.createCopy(), nullptr);

    const auto file = scratch.getChildFile ("Fuzz.xml");
    ASSERT_TRUE (PatchFile::writeFile (patch, file));
    const auto original = bytesOf (file);
    std::mt19937 random (12345);
    int refused = 0;

    for (int round = 0; round < 3000; ++round)
    {
        const auto mutated = mutate (original, random);
        const auto tree = PatchFile::parseXml (mutated.getData(), mutated.getSize());

        if (! tree.isValid())
        {
            ++refused;
            continue;
        }

        // Whatever was accepted can be applied and written again.
        PatchFile::applyParameterData (host.state, tree.getChildWithName (paramDataID));

        for (const auto& param : PatchFile::createParameterData (host.state))
            EXPECT_TRUE (std::isfinite ((double) param[PatchFile::valueID]));

        EXPECT_FALSE (PatchFile::toText (tree).isEmpty());
    }

    // The loop exercised both outcomes.
    EXPECT_GT (refused, 0);
    EXPECT_LT (refused, 3000);
}
} // namespace
