/*
 * Loads properties from an XML file, where an element's path names the component and its
 * attributes are the properties, and writes them back. Elements whose name ends in a dot are
 * numbered by occurrence on loading; numbered_placement() turns such numbers back into positions
 * on saving. save_file() builds the whole document in memory, writes it to a temporary, backs up
 * the old file and then renames the temporary over it. A failure at one of these steps removes the
 * temporary, reports the reason and returns false. Tests can refuse single steps through a hook.
 */
#include "base/properties/lark_property_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/foundation/log.h"
#include "base/foundation/path.h"
#include "base/properties/properties.h"
#include "base/properties/pugi_xml_node_reader.h"
#include "base/properties/text_convert.h"
#include "platform/files.h"
#include "platform/messagebox.h"

namespace ostra::lark {

namespace {

ostra::LogChannel manager_log_error("ostra.PropertyManager", ostra::kLogErrorFlag, 0);

// A function-local static is built at first use, so the hook does not depend on the order in which
// static objects are initialised.
std::function<bool(testing::SaveStep)>& save_step_hook() {
    static std::function<bool(testing::SaveStep)> hook;
    return hook;
}

// With no hook set, every step is allowed; a hook returning false makes the caller act as if that
// step had failed.
bool step_allowed(testing::SaveStep step) {
    return !save_step_hook() || save_step_hook()(step);
}

constexpr int kMaxPosition = 65535;

std::string narrow_of(const char* utf8) {
    return to_narrow_string(xml::PugiXmlNodeReader::from_pugi(utf8));
}

// Writes the bytes and forces them to the disk. A refused step writes half of them, as a
// full disk would.
bool write_file(const std::string& path, const std::string& bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool allowed = step_allowed(testing::SaveStep::write_temporary);
    const std::size_t count = allowed ? bytes.size() : bytes.size() / 2;
    std::size_t written = 0;
    // write() may take fewer bytes than asked, so the loop continues from where it stopped; a call
    // interrupted by a signal is repeated.
    while (written < count) {
        const ssize_t n = ::write(fd, bytes.data() + written, count - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    bool ok = written == count && ::fsync(fd) == 0;
    if (!ok)
        error = std::strerror(errno);
    // A close error is recorded only if all went well before, so it does not hide the earlier
    // reason. The descriptor is closed either way.
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!allowed) {
        error = "no space left on the device";
        return false;
    }
    return ok;
}

bool exists(const std::string& path) {
    struct stat info;
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // is gone.
    return ::lstat(path.c_str(), &info) == 0;
}

// The old file's contents under the backup name, the file itself staying in place.
bool make_backup(const std::string& file, const std::string& backup, std::string& error) {
    // A refused step never reaches unlink and leaves errno at 0, which the message below turns
    // into EACCES. A backup that is not there (ENOENT) is no error.
    errno = 0;
    if (!step_allowed(testing::SaveStep::remove_backup) ||
        (::unlink(backup.c_str()) != 0 && errno != ENOENT)) {
        error = "cannot remove " + backup + ": " + std::strerror(errno ? errno : EACCES);
        return false;
    }
    if (!exists(file))
        return true;
    if (!step_allowed(testing::SaveStep::make_backup)) {
        error = "cannot make " + backup;
        return false;
    }
    // link() fails if the backup name exists, hence the removal above. Both names then share the
    // old contents; the later rename moves only the file's own name to the new data, and the
    // backup keeps the old.
    if (::link(file.c_str(), backup.c_str()) == 0)
        return true;
    // No hard links here: copy.
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
        error = "cannot read " + file + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
        bytes.append(block, n);
    const bool read_ok = !std::ferror(in);
    std::fclose(in);
    if (!read_ok) {
        error = "cannot read " + file;
        return false;
    }
    if (write_file(backup, bytes, error))
        return true;
    ::unlink(backup.c_str());
    return false;
}

void sync_folder(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    // "a/b.xml" gives "a", "/b.xml" gives "/" and a bare "b.xml" gives the current folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The log gets the reason; the message box shows only the file name.
void report_not_saved(const std::string& file_name, const std::string& reason) {
    manager_log_error.record() << "properties were not saved to " << file_name << ": " << reason << std::endl;
    const std::string text = "Properties was not saved: " + file_name;
    MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONINFORMATION);
}

// pugixml hands over its output in pieces, which are joined here so that write_file() gets the
// complete bytes.
class StringWriter : public pugi::xml_writer {
public:
    std::string bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

}  // namespace

bool numbered_placement(const std::string& path, std::string& placement) {
    std::vector<std::string> pieces;
    xml::PugiXmlNodeReader::split_path(path, pieces);
    bool numbered = false;
    placement.clear();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string piece = pieces[i];
        const std::size_t dot = piece.rfind('.');
        // Exactly five characters must follow the last dot: "items/item.00003" becomes
        // "items/item.[3]" and returns true, while "item.003" is kept as it is. Placement is
        // filled in either case, but the result is true only if some piece was rewritten.
        if (dot != std::string::npos && piece.size() - dot - 1 == 5) {
            // Five zeros or letters never name a numbered element: the name stays as it is.
            // Positions above 65535 are plain names: a position is placed by adding the missing
            // siblings, and a file must not make a save add millions of elements.
            const int number = std::atoi(piece.c_str() + dot + 1);
            if (number >= 1 && number <= kMaxPosition) {
                piece = piece.substr(0, dot + 1) + "[" + std::to_string(number) + "]";
                numbered = true;
            }
        }
        if (i)
            placement += '/';
        placement += piece;
    }
    return numbered;
}

LarkPropertyManager::LarkPropertyManager() = default;

LarkPropertyManager::~LarkPropertyManager() {
    save();
}

void LarkPropertyManager::load_file(const std::string& file_name) {
    xml::PugiXmlNodeReader reader(file_name);
    std::map<std::string, int> counters;
    // Depth-first in document order without recursion: nesting depth is the file's to choose.
    struct Frame {
        pugi::xml_node node;
        std::string path;
    };
    std::vector<Frame> stack;
    // Children are pushed last to first, so the first one is on top. For siblings a and b, a is
    // popped first and its whole subtree is handled before b.
    for (pugi::xml_node child = reader.root().last_child(); child; child = child.previous_sibling())
        stack.push_back({child, std::string()});
    while (!stack.empty()) {
        const Frame frame = std::move(stack.back());
        stack.pop_back();
        const pugi::xml_node node = frame.node;
        if (node.type() != pugi::node_element)
            continue;
        std::string path = frame.path;
        if (!path.empty())
            path += '/';
        path += narrow_of(node.name());
        if (!path.empty() && path.back() == '.')
            path += to_string_zero_padded(++counters[path]);
        // Elements without attributes create no component, though their children are still
        // visited. If the path already has properties, from an earlier element or from before the
        // load, those stay and this element's attributes are skipped.
        if (node.first_attribute() && !find_properties(path)) {
            properties::Properties* properties = create_properties(path);
            for (pugi::xml_attribute attribute : node.attributes()) {
                const std::string name = narrow_of(attribute.name());
                if (properties->own_property(name))
                    continue;  // a name written twice: the first counts
                properties->insert_property(
                    properties::PropertyPtr(new properties::Property(name, narrow_of(attribute.value()))));
            }
        }
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
            stack.push_back({child, path});
    }
}

bool LarkPropertyManager::save_file(const std::string& file_name) {
    ostra::create_directories(file_name);
    const std::string target = platform::resolve_path(file_name);
    const std::string temporary = target + ".tmp";
    const std::string backup = target + ".bak";

    // A read-only file is made writable, as the editor means to change it.
    struct stat info;
    if (::stat(target.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0)
        ::chmod(target.c_str(), info.st_mode | S_IWUSR);
    ::unlink(temporary.c_str());

    xml::PugiXmlNodeReader document;
    document.set_encoding(pugi::encoding_utf8);
    for (const auto& [path, properties] : properties_map()) {
        // A component without properties gets no element of its own. One with only transient
        // properties does get an element, but without attributes, so loading it creates nothing.
        if (properties->property_list().empty())
            continue;
        std::string placement;
        pugi::xml_node element = numbered_placement(path, placement) ? document.select_or_create(placement)
                                                                     : document.create_path(path);
        if (!element)
            continue;  // an empty component: no element can hold it
        for (const properties::Property* property : properties->property_list()) {
            if (property->transient())
                continue;
            element.append_attribute(xml::PugiXmlNodeReader::to_pugi(property->name()).c_str())
                .set_value(xml::PugiXmlNodeReader::to_pugi(property->value()).c_str());
        }
    }
    StringWriter writer;
    document.document().save(writer, PUGIXML_TEXT("  "), pugi::format_indent | pugi::format_write_bom,
                             pugi::encoding_utf8);

    std::string error;
    // The temporary is complete and on disk before the old file or its backup is touched, so a
    // full disk costs neither.
    if (!write_file(temporary, writer.bytes, error)) {
        ::unlink(temporary.c_str());
        report_not_saved(file_name, "cannot write " + temporary + ": " + error);
        return false;
    }
    if (!make_backup(target, backup, error)) {
        ::unlink(temporary.c_str());
        report_not_saved(file_name, error);
        return false;
    }
    errno = 0;
    // rename() swaps the name in one step, so the target is at no moment missing or half written.
    // errno was cleared for the same reason as in make_backup().
    if (!step_allowed(testing::SaveStep::replace) || std::rename(temporary.c_str(), target.c_str()) != 0) {
        error =
            "cannot replace " + target + " with " + temporary + ": " + std::strerror(errno ? errno : EACCES);
        ::unlink(temporary.c_str());
        report_not_saved(file_name, error);
        return false;
    }
    // The rename is a change to the folder, so the folder needs its own fsync to survive a power
    // loss. Failure here is ignored, as the new file is already in place.
    sync_folder(target);
    return true;
}

namespace testing {

void set_save_step_hook(std::function<bool(SaveStep)> hook) {
    save_step_hook() = std::move(hook);
}

}  // namespace testing

}  // namespace ostra::lark
