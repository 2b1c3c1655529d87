// The localised texts of one language file, looked up by path: "root/application-title" names
// an element whose text content is the text, "root/menu/play/@label" an attribute. A missing
// text answers its own path, so it shows on screen; with the create-missing switch on (a
// developer setting) it is added to the document instead. While the program runs the file is
// held open under a shared advisory lock, so writers that lock cannot change it underneath.
//
//     auto texts = ostra::lark::LanguageText::open("texts/english.xml");
//     std::wstring title = texts->text("root/application-title");
#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "base/properties/file_read_lock.h"

namespace ostra::lark {

namespace xml {
class PugiXmlNodeReader;
}

// Told about changed and removed texts; not owned by the texts.
class LanguageTextListener {
public:
    virtual ~LanguageTextListener() = default;
    virtual void text_changed(const std::string& path, const std::wstring& text) = 0;
    virtual void text_removed(const std::string& path) = 0;
};

class LanguageText {
public:
    using Registry = std::vector<boost::shared_ptr<LanguageText>>;

    LanguageText();
    ~LanguageText();
    LanguageText(const LanguageText&) = delete;
    LanguageText& operator=(const LanguageText&) = delete;

    // A new instance in the registry, loaded from the file (a parse error throws and leaves
    // the instance in the registry with an empty document).
    static boost::shared_ptr<LanguageText> open(const std::string& file_name);
    // The open instances; null after destroy_registry.
    static Registry* registry();
    // Called at exit; the registry is not created again afterwards.
    static void destroy_registry();
    static void set_create_missing(bool create);
    static bool create_missing();
    static void save_all();
    static void set_locked_all(bool locked);

    // Replaces the document by the file's (a missing file gives an empty document; a parse
    // error throws "Error loading ..."), clears dirty and, unless unlocked, locks the file.
    void load(const std::string& file_name);
    // The text at the path: element texts trimmed of blanks at both ends, attribute values as
    // they are; a missing text answers the path itself (or is created, see above).
    std::wstring text(const std::string& path);
    bool has_text(const std::string& path) const;
    // Changes or adds the text; an existing attribute moves to the end of its element's.
    void set_text(const std::string& path, const std::wstring& text);
    void remove_text(const std::string& path);
    // Writes the document back when changed, unless unlocked or the lock is not held.
    void save();
    // false releases the file and stops saving; true takes the lock again.
    void set_locked(bool locked);

    void add_listener(LanguageTextListener* listener);
    void remove_listener(LanguageTextListener* listener);

    const std::string& file_name() const noexcept { return file_name_; }
    bool dirty() const noexcept { return dirty_; }
    bool locked() const noexcept { return lock_.held(); }

private:
    void notify_changed_(const std::string& path, const std::wstring& text);

    std::string file_name_;
    bool unlocked_ = false;
    bool dirty_ = false;
    boost::shared_ptr<xml::PugiXmlNodeReader> document_;
    properties::FileReadLock lock_;
    std::vector<LanguageTextListener*> listeners_;
};

}  // namespace ostra::lark
