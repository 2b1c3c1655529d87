// The XML property file: reading, writing, the safe save, the file lock and the manager
// selecter.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/properties/lark_property_manager.h"
#include "base/properties/property_holder.h"
#include "base/properties/property_manager_selecter.h"
#include "platform/headless.h"
#include "tests/support/captured_log.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ostra::properties;
using ostra::lark::LarkPropertyManager;
namespace testing_hooks = ostra::lark::testing;

// A saved file starts with these three bytes, ahead of the XML declaration.
const std::string kSignature = "\xEF\xBB\xBF";

std::vector<std::string> file_paths_of(const PropertyManager& manager) {
    std::vector<std::string> paths;
    for (const auto& [path, properties] : manager.properties_map()) {
        std::string line = path + ":";
        for (const Property* property : properties->property_list())
            line += " " + property->name() + "=" + property->value();
        paths.push_back(line);
    }
    return paths;
}

void put(PropertyManager& manager, const std::string& path, const std::string& name,
         const std::string& value) {
    // Reuses the object if the path has one, so several puts to the same path collect their
    // properties there in the order of the calls.
    Properties* properties = manager.find_properties(path);
    if (!properties)
        properties = manager.create_properties(path);
    properties->insert_property(PropertyPtr(new Property(name, value)));
}

TEST(PropertyFile, SaveThenLoadGivesTheSameObjectsInTheSameOrder) {
    test_support::TempFolder folder;
    const std::string file = folder.path("xml/properties.xml");
    {
        LarkPropertyManager manager;
        manager.load(file);  // missing: empty, no lock
        EXPECT_FALSE(manager.locked());
        put(manager, "root/shop", "position", "10;20");
        put(manager, "root/shop", "dimensions", "300;200");
        put(manager, "root/shop/item.00002", "color", "1;2;3");
        put(manager, "root/shop", "hint", "a<b & \"c\"");
        // A transient property stays in memory but is left out of the file, so "hint" is missing
        // both from the text below and from the loaded manager.
        manager.find_properties("root/shop")->own_property("hint")->set_transient(true);
        // An object without properties is not written, so the file has no element for it and it
        // does not come back on loading.
        manager.create_properties("root/empty");
        ASSERT_TRUE(manager.save());
        EXPECT_FALSE(manager.modified());
        EXPECT_TRUE(manager.locked());
    }
    // "item.00002" is written as the second "item." element, with an empty one put in front to
    // hold position 1. Loading counts the elements to get the number back and makes no object of
    // the empty one.
    EXPECT_EQ(test_support::read_file(file), kSignature +
                                                 "<?xml version=\"1.0\"?>\n"
                                                 "<root>\n"
                                                 "  <shop position=\"10;20\" dimensions=\"300;200\">\n"
                                                 "    <item. />\n"
                                                 "    <item. color=\"1;2;3\" />\n"
                                                 "  </shop>\n"
                                                 "</root>\n");
    LarkPropertyManager loaded;
    loaded.load(file);
    EXPECT_FALSE(loaded.modified());
    EXPECT_EQ(file_paths_of(loaded), (std::vector<std::string>{"root/shop: position=10;20 dimensions=300;200",
                                                               "root/shop/item.00002: color=1;2;3"}));
}

TEST(PropertyFile, ReadingNumbersElementsAndKeepsTheFirstOfARepeatedPath) {
    test_support::TempFolder folder;
    const std::string file =
        folder.write("p.xml",
                     "<root><a x=\"1\"/><a x=\"2\" y=\"3\"/>"
                     "<list><row. v=\"r1\"/><row./><row. v=\"r3\"><deep w=\"&#1046;\"/></row.></list>"
                     "<!-- note --><plain.00000 k=\"z\"/></root>");
    // The second "a" has the same path as the first and is dropped whole, so its y is not merged
    // in. The empty second row makes no object but still counts, which makes the next one 00003.
    // Character 1046 arrives as the single byte C6, so texts are not held as UTF-8. "plain.00000"
    // keeps its name, as positions start at 1.
    LarkPropertyManager manager;
    manager.load(file);
    EXPECT_EQ(
        file_paths_of(manager),
        (std::vector<std::string>{"root/a: x=1", "root/list/row.00001: v=r1", "root/list/row.00003: v=r3",
                                  "root/list/row.00003/deep: w=\xC6", "root/plain.00000: k=z"}));
    // Written back, the numbered and the plain names come out the same.
    manager.set_modified();
    ASSERT_TRUE(manager.save());
    LarkPropertyManager again;
    again.load(file);
    EXPECT_EQ(file_paths_of(again), file_paths_of(manager));
}

TEST(PropertyFile, NumberedPlacement) {
    // A part of the path is a position when five digits from 00001 to 65535 follow the dot. Each
    // part is judged by itself, so in "root/v.99999/w.00002" the first stays a name and the second
    // becomes "w.[2]", and one such part is enough for a true result.
    const struct {
        const char* path;
        bool numbered;
        const char* placement;
    } cases[] = {
        {"root/shop/item.00002", true, "root/shop/item.[2]"},
        {"root/a.00001/b.00010", true, "root/a.[1]/b.[10]"},
        {"root/item.00000", false, "root/item.00000"},
        {"root/item.abcde", false, "root/item.abcde"},
        {"root/item.0001", false, "root/item.0001"},
        {"root/v1.5/x", false, "root/v1.5/x"},
        // Positions above 65535 are plain names.
        {"root/v.65535", true, "root/v.[65535]"},
        {"root/v.65536", false, "root/v.65536"},
        {"root/v.99999/w.00002", true, "root/v.99999/w.[2]"},
    };
    for (const auto& c : cases) {
        std::string placement;
        // The placement is filled in for both results. When nothing is numbered it is the path
        // unchanged.
        EXPECT_EQ(ostra::lark::numbered_placement(c.path, placement), c.numbered) << c.path;
        EXPECT_EQ(placement, c.placement);
    }
}

TEST(PropertyFile, MalformedFileThrowsAndLeavesTheManagerEmpty) {
    test_support::TempFolder folder;
    const std::string file = folder.write("bad.xml", "<root><a x=\"1\"></root>");
    LarkPropertyManager manager;
    // This object was there before the load and must be gone afterwards: a failed load leaves
    // neither the old contents nor half of the new.
    put(manager, "root/old", "x", "1");
    try {
        manager.load(file);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // Looking backwards from position 0 makes this a test of how the message starts, so the
        // offset that follows may be any number.
        EXPECT_EQ(std::string(error.what()).rfind("Error loading " + file + " error offset: ", 0), 0u)
            << error.what();
    }
    EXPECT_TRUE(manager.properties_map().empty());
    // The file name is taken over even though the load failed, so the manager now belongs to the
    // file that could not be read.
    EXPECT_EQ(manager.file_name(), file);
}

TEST(PropertyFile, LoadUnbindsHoldersMadeBefore) {
    test_support::TempFolder folder;
    const std::string file = folder.write("p.xml", "<root><a x=\"from file\"/></root>");
    LarkPropertyManager manager;
    PropertyHolder holder(&manager, "root/a");
    holder.add_property("x", "default");
    // Loading replaces the objects, so the holder is unbound even though the file has the same
    // path. It does not find its way back by itself and answers with its default, while a holder
    // made after the load reads the file's text.
    manager.load(file);
    EXPECT_EQ(holder.properties(), nullptr);
    EXPECT_EQ(holder.add_property("x", "default"), "default");
    PropertyHolder fresh(&manager, "root/a");
    EXPECT_EQ(fresh.add_property("x", "default"), "from file");
}

TEST(PropertyFile, SaveWritesOnlyWhenModifiedAndNotReadOnly) {
    test_support::TempFolder folder;
    const std::string file = folder.write("p.xml", "<root><a x=\"1\"/></root>");
    {
        LarkPropertyManager manager;
        manager.load(file);
        EXPECT_TRUE(manager.save());  // not modified: nothing written
        // A save that writes leaves a backup, so the missing ".bak" shows that the file was not
        // touched.
        EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
        put(manager, "root/a", "y", "2");
        // Going read-only gives up the lock on the file. After that save() answers true and clears
        // the modified flag without writing, so true does not mean that the change is on disk.
        manager.set_read_only();
        EXPECT_FALSE(manager.locked());
        EXPECT_TRUE(manager.save());
        EXPECT_FALSE(manager.modified());
    }  // destruction saves only a modified manager
    EXPECT_EQ(test_support::read_file(file), "<root><a x=\"1\"/></root>");
}

TEST(PropertyFile, SuccessfulSaveKeepsTheOldFileAsBackup) {
    test_support::TempFolder folder;
    const std::string file = folder.write("p.xml", "<root><a x=\"1\"/></root>");
    // Leftovers of an earlier save must not get in the way: the stale temporary file is gone
    // afterwards and the older backup gives way to the newest one.
    folder.write("p.xml.tmp", "stale");
    folder.write("p.xml.bak", "older");
    ::chmod(file.c_str(), 0444);
    LarkPropertyManager manager;
    manager.load(file);
    // The file has no write permission by now, yet the save must succeed: it writes a temporary
    // file and puts it in the old one's place, which needs access to the folder and not to the
    // file.
    manager.find_properties("root/a")->own_property("x")->set_value("2");
    ASSERT_TRUE(manager.save());
    EXPECT_EQ(test_support::read_file(file + ".bak"), "<root><a x=\"1\"/></root>");
    EXPECT_NE(test_support::read_file(file).find("x=\"2\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

// Every step of the save fails, or the process stops there: the property file keeps its old
// contents whole, the manager stays modified, and a failure is reported.
TEST(PropertyFile, FailedOrStoppedSaveNeverLosesTheFile) {
    const std::string old_contents = "<root><a x=\"1\"/></root>";
    // A type of its own, unrelated to std::exception, so a handler for ordinary errors does not
    // catch it and it leaves save() as a stopped process would.
    struct Stop {};
    for (auto step : {testing_hooks::SaveStep::write_temporary, testing_hooks::SaveStep::remove_backup,
                      testing_hooks::SaveStep::make_backup, testing_hooks::SaveStep::replace}) {
        for (bool killed : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "step " << static_cast<int>(step) << (killed ? " killed" : " failed"));
            test_support::TempFolder folder;
            const std::string file = folder.write("p.xml", old_contents);
            // Clears what earlier rounds left, so that the single message box expected below
            // belongs to this round.
            platform::headless::reset();
            auto manager = std::make_unique<LarkPropertyManager>();
            manager->load(file);
            manager->find_properties("root/a")->own_property("x")->set_value("2");
            // The hook is asked about a step before it counts as done: false makes that step fail,
            // and a throw ends the save on the spot. It refers to variables of this round, so it
            // must be taken off before the round ends.
            testing_hooks::set_save_step_hook([&](testing_hooks::SaveStep at) {
                if (at == step && killed)
                    throw Stop{};
                return at != step;
            });
            if (killed) {
                EXPECT_THROW(manager->save(), Stop);
            } else {
                test_support::CapturedLog log(folder.path("run.log"));
                EXPECT_FALSE(manager->save());
                EXPECT_TRUE(manager->modified());
                // The failure is a whole line of the log of its own, not the start of the next record's.
                const std::string text = log.text();
                const std::size_t at = text.find("properties were not saved to " + file + ": ");
                ASSERT_NE(at, std::string::npos) << text;
                // Cuts out the line from the message to its line break. Finding "[platform]"
                // inside it would mean that another record had been joined to this one.
                EXPECT_EQ(text.substr(at, text.find('\n', at) - at).find("[platform]"), std::string::npos)
                    << text;
                const auto boxes = platform::headless::shown_message_boxes();
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text, "Properties was not saved: " + file);
                EXPECT_EQ(boxes[0].caption, "Error");
                // A save that fails removes its temporary file. This is not asked of a stopped
                // one, which has no chance to tidy up.
                EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
            }
            // This holds for a stop at the last step too: the backup is already made by then, but
            // the property file must still be in its place with the old text.
            EXPECT_EQ(test_support::read_file(file), old_contents);
            // Once the disk works again the changes are written.
            testing_hooks::set_save_step_hook(nullptr);
            // The flag was checked only for a failed save, so it is set here to make the next save
            // write in both cases.
            manager->set_modified();
            EXPECT_TRUE(manager->save());
            EXPECT_NE(test_support::read_file(file).find("x=\"2\""), std::string::npos);
            EXPECT_EQ(test_support::read_file(file + ".bak"), old_contents);
        }
    }
    testing_hooks::set_save_step_hook(nullptr);
}

// A folder nobody can write into, root included: the save fails, says so, and keeps the changes.
TEST(PropertyFile, UnwritableFolderIsReportedAndTheChangesKept) {
    // A true result ends the test at once, and the steps below run only when it is false.
    if (test_support::ran_in_own_mount_namespace())
        return;
    test_support::TempFolder folder;
    const std::string file = folder.write("locked/p.xml", "<root/>");
    LarkPropertyManager manager;
    manager.load(file);
    put(manager, "root/a", "x", "1");
    std::string error;
    // Permission bits do not stop a process that runs as root, so a plain chmod would not make the
    // save fail for every user.
    ASSERT_TRUE(test_support::make_read_only(folder.path("locked"), &error)) << error;
    EXPECT_FALSE(manager.save());
    EXPECT_TRUE(manager.modified());
    ASSERT_TRUE(test_support::make_writable(folder.path("locked")));
    EXPECT_EQ(test_support::read_file(file), "<root/>");
    // Nothing marks the manager modified again here: the flag left set by the failed save is what
    // makes this one write.
    EXPECT_TRUE(manager.save()) << "the changes kept reach the file once it can be written";
    EXPECT_NE(test_support::read_file(file).find("x=\"1\""), std::string::npos)
        << test_support::read_file(file);
}

TEST(PropertyFile, HeldFileKeepsLockingWritersOut) {
    test_support::TempFolder folder;
    const std::string file = folder.write("p.xml", "<root/>");
    LarkPropertyManager manager;
    manager.load(file);
    ASSERT_TRUE(manager.locked());
    // An flock lock belongs to the open file and not to the process, so a second open in the same
    // process meets the manager's lock just as another program would.
    const int writer = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    // LOCK_NB makes the call fail at once. Without it the test would wait forever for a lock that
    // its own manager holds.
    EXPECT_NE(::flock(writer, LOCK_EX | LOCK_NB), 0);
    manager.set_read_only();
    EXPECT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    // A writer holding the file: the lock cannot be taken and nothing is reported.
    LarkPropertyManager second;
    // The writer still has its exclusive lock from the line above, so the manager loads the file
    // without one, and locked() is the way to find out.
    second.load(file);
    EXPECT_FALSE(second.locked());
    ::close(writer);
}

// ---- The manager selecter -------------------------------------------------------------------------

struct Selecter : ::testing::Test {
    test_support::TempFolder folder;
    void SetUp() override {
        folder.write("xml/properties.xml", "<root><shop color=\"1;2;3\"/></root>");
        // The file is registered by a relative name, so the temporary folder has to become the
        // current one before the registration below.
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        ostra::lark::set_property_manager_selecter(boost::shared_ptr<ostra::lark::PropertyManagerSelecter>(
            new ostra::lark::PropertyManagerSelecter()));
        selecter()->register_property_manager(ostra::lark::kCommonPropertyManagerId, "xml/properties.xml");
        selecter()->register_property_manager(ostra::lark::kLangPropertyManagerId, "");
    }
    void TearDown() override {
        // The selecter goes while the folder is still the current one, as its file name is
        // relative. Leaving the folder comes next, before the fixture's member deletes it.
        ostra::lark::set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }
    static ostra::lark::PropertyManagerSelecter* selecter() {
        return ostra::lark::property_manager_selecter();
    }
};

TEST_F(Selecter, ManagersByIdFlagAndFile) {
    EXPECT_EQ(selecter()->property_manager_id("xml/properties.xml"), ostra::lark::kCommonPropertyManagerId);
    // An unknown file gives an empty id, while an unknown id further down gives a null manager, so
    // callers have to test for different things.
    EXPECT_EQ(selecter()->property_manager_id("other.xml"), "");
    PropertyManager* common = ostra::lark::common_property_manager();
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(ostra::lark::property_manager_by_flag(true), common);
    EXPECT_EQ(ostra::lark::property_manager_by_id(ostra::lark::kLangPropertyManagerId),
              ostra::lark::lang_property_manager());
    EXPECT_NE(common->find_properties("root/shop"), nullptr);
    EXPECT_EQ(selecter()->property_manager("unknown"), nullptr);
    EXPECT_EQ(selecter()->managers().size(), 2u);

    PropertyManager* builtin = selecter()->property_manager("");
    EXPECT_EQ(selecter()->property_manager(""), builtin);
    // A read-only manager still takes new properties in memory, and its save() reports success
    // with nothing written.
    EXPECT_TRUE(builtin->read_only());
    put(*builtin, "root/x", "a", "b");
    EXPECT_TRUE(builtin->save());

    // Taking out an unknown id does nothing. The count stays at two although a builtin manager was
    // handed out above, so that one is not among managers().
    selecter()->unregister_property_manager("never registered");
    EXPECT_EQ(selecter()->managers().size(), 2u);
}

TEST_F(Selecter, MovingAPropertyBetweenTheFiles) {
    // The last argument of move_property names the target in the same way as
    // property_manager_by_flag: true for the common manager, false for the language one.
    PropertyManager* common = ostra::lark::common_property_manager();
    PropertyManager* lang = ostra::lark::lang_property_manager();
    // Only the common file has it: moving it to the language file keeps its text.
    ostra::lark::move_property("root/shop", "color", false);
    // "color" was the only property of "root/shop" here, and an object emptied by the move is
    // removed from the source.
    EXPECT_EQ(common->find_properties("root/shop"), nullptr);
    ASSERT_NE(lang->find_properties("root/shop"), nullptr);
    EXPECT_EQ(lang->find_properties("root/shop")->own_property("color")->value(), "1;2;3");

    // The target already has it: the source loses its copy, the target keeps its own text.
    put(*common, "root/shop", "color", "9;9;9");
    // The second property keeps the object alive after "color" has left it, unlike in the first
    // move.
    put(*common, "root/shop", "font", "big");
    ostra::lark::move_property("root/shop", "color", false);
    EXPECT_EQ(common->find_properties("root/shop")->own_property("color"), nullptr);
    EXPECT_NE(common->find_properties("root/shop"), nullptr);  // still has "font"
    EXPECT_EQ(lang->find_properties("root/shop")->own_property("color")->value(), "1;2;3");

    // Here the common manager is the target. With no source to move from, it must not be given an
    // empty "root/none".
    ostra::lark::move_property("root/none", "color", true);  // nothing to move
    EXPECT_EQ(common->find_properties("root/none"), nullptr);
}

TEST_F(Selecter, UnregisteringSavesAModifiedManager) {
    put(*ostra::lark::common_property_manager(), "root/shop", "title", "Shop");
    // Nobody calls save() here, so the new title can only reach the file through the unregistering
    // itself. The id and its file name are forgotten along with the manager.
    selecter()->unregister_property_manager(ostra::lark::kCommonPropertyManagerId);
    EXPECT_EQ(ostra::lark::common_property_manager(), nullptr);
    EXPECT_EQ(selecter()->property_manager_id("xml/properties.xml"), "");
    EXPECT_NE(test_support::read_file(folder.path("xml/properties.xml")).find("title=\"Shop\""),
              std::string::npos);
}

TEST(SelecterMissing, FreeFunctionsWithoutASelecter) {
    // The selecter is shared by the whole process, so it is cleared first in case another test has
    // set one.
    ostra::lark::set_property_manager_selecter(nullptr);
    EXPECT_EQ(ostra::lark::common_property_manager(), nullptr);
    EXPECT_EQ(ostra::lark::lang_property_manager(), nullptr);
    // Without a selecter the lookups by name give null, but the one by flag throws, so its callers
    // need to be ready for an exception and not for null.
    EXPECT_THROW(ostra::lark::property_manager_by_flag(true), std::logic_error);
}

}  // namespace
