/*
 * Looks up, edits and saves texts held in one XML document per instance. A path is split at "/@"
 * to choose between an attribute and an element, and text(), has_text(), set_text() and
 * remove_text() all follow that choice. Edits mark the document dirty and tell the listeners;
 * save() writes only while the file lock is held. Open instances share one process-wide registry,
 * through which save_all() and set_locked_all() reach them.
 */
#include "base/properties/language_text.h"

#include <algorithm>
#include <memory>

#include "base/properties/pugi_xml_node_reader.h"
#include "base/properties/text_convert.h"

namespace ostra::lark {

namespace {

// Shared by all instances. Once closed is set, registry() answers null instead of building a new
// list, so callers test the pointer.
struct RegistryState {
    std::unique_ptr<LanguageText::Registry> registry;
    bool closed = false;
    bool create_missing = false;
};

RegistryState& state() {
    static RegistryState instance;
    return instance;
}

// Splits an attribute path at its last "/@"; false for an element path.
bool split_attribute(const std::string& path, std::string& element, std::string& attribute) {
    // "root/menu/play/@label" gives element "root/menu/play" and attribute "label"; the 2 skips
    // both separator characters. A path of just "@label" has no "/@" and counts as an element
    // path.
    const std::size_t at = path.rfind("/@");
    if (at == std::string::npos)
        return false;
    element = path.substr(0, at);
    attribute = path.substr(at + 2);
    return true;
}

std::wstring trimmed(const std::wstring& text) {
    const auto blank = [](wchar_t c) {
        return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
    };
    // For an all-blank text first reaches last, the second loop does not run and the result is
    // empty.
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

}  // namespace

LanguageText::LanguageText() : document_(new xml::PugiXmlNodeReader()) {}

LanguageText::~LanguageText() = default;

boost::shared_ptr<LanguageText> LanguageText::open(const std::string& file_name) {
    const boost::shared_ptr<LanguageText> texts(new LanguageText());
    // Registered before loading, so the instance stays listed even when load() throws. With the
    // registry destroyed, the returned pointer is the only owner.
    if (Registry* instances = registry())
        instances->push_back(texts);
    texts->load(file_name);
    return texts;
}

LanguageText::Registry* LanguageText::registry() {
    RegistryState& s = state();
    if (!s.registry && !s.closed)
        s.registry = std::make_unique<Registry>();
    return s.registry.get();
}

void LanguageText::destroy_registry() {
    // Drops only the registry's references; an instance held elsewhere lives on, but save_all()
    // and set_locked_all() no longer reach it.
    state().registry.reset();
    state().closed = true;
}

void LanguageText::set_create_missing(bool create) {
    state().create_missing = create;
}

bool LanguageText::create_missing() {
    return state().create_missing;
}

void LanguageText::save_all() {
    if (Registry* instances = registry())
        for (const auto& texts : *instances)
            texts->save();
}

void LanguageText::set_locked_all(bool locked) {
    if (Registry* instances = registry())
        for (const auto& texts : *instances)
            texts->set_locked(locked);
}

void LanguageText::load(const std::string& file_name) {
    lock_.release();
    document_.reset(new xml::PugiXmlNodeReader());
    try {
        document_->load(file_name);
    } catch (...) {
        // Whatever the parser took in before the error is not a set of texts to show.
        document_.reset(new xml::PugiXmlNodeReader());
        throw;
    }
    dirty_ = false;
    file_name_ = file_name;
    // The result is not checked: if the file is missing, the lock stays unheld and save() does
    // nothing.
    if (!unlocked_)
        lock_.take(file_name_);
}

std::wstring LanguageText::text(const std::string& path) {
    const auto look = [this, &path](std::wstring& out) {
        std::string element, attribute;
        if (split_attribute(path, element, attribute))
            return document_->get_attribute(element, attribute, out);
        const pugi::xml_node node = document_->find(path);
        if (!node || node.type() != pugi::node_element)
            return false;
        // child_value() gives the first text child only, so text after a nested element is not
        // part of the answer.
        out = trimmed(xml::PugiXmlNodeReader::from_pugi(node.child_value()));
        return true;
    };
    std::wstring found;
    if (look(found))
        return found;
    if (create_missing()) {
        // An element is created empty and answers an empty text, while an attribute is created
        // with its own name as value: "root/play/@label" then answers "label". If nothing could be
        // created, the second look fails and the path is returned.
        set_text(path, std::wstring());
        if (look(found))
            return found;
    }
    return to_wide_string(path);
}

bool LanguageText::has_text(const std::string& path) const {
    std::string element, attribute;
    if (split_attribute(path, element, attribute)) {
        // Needed only because get_attribute() delivers the value too. Unlike text(), this query
        // adds nothing, whatever the create-missing switch says.
        std::wstring ignored;
        return document_->get_attribute(element, attribute, ignored);
    }
    const pugi::xml_node node = document_->find(path);
    return node && node.type() == pugi::node_element;
}

void LanguageText::set_text(const std::string& path, const std::wstring& text) {
    if (path.empty())
        return;
    dirty_ = true;
    std::string element, attribute;
    if (split_attribute(path, element, attribute)) {
        std::wstring present;
        if (!document_->get_attribute(element, attribute, present)) {
            if (attribute.empty())
                return;
            // A new attribute with no text takes its name as value, and listeners are given that
            // value rather than the empty text.
            const std::wstring value = text.empty() ? to_wide_string(attribute) : text;
            document_->add_attribute(element, attribute, value);
            notify_changed_(path, value);
            return;
        }
        // Removed and appended again: the attribute moves behind its element's others.
        document_->remove_attribute(element, attribute);
        document_->add_attribute(element, attribute, to_wide_string(to_narrow_string(text)));
        notify_changed_(path, text);
        return;
    }
    pugi::xml_node node = document_->find(path);
    if (!node || node.type() != pugi::node_element)
        node = document_->create_path(path);
    if (!node)
        return;
    // Replaces the element's first text child or adds one; child elements stay.
    node.text().set(xml::PugiXmlNodeReader::to_pugi(text).c_str());
    notify_changed_(path, text);
}

void LanguageText::remove_text(const std::string& path) {
    std::string element, attribute;
    if (split_attribute(path, element, attribute)) {
        std::wstring ignored;
        if (!document_->get_attribute(element, attribute, ignored))
            return;
        document_->remove_attribute(element, attribute);
    } else {
        const pugi::xml_node node = document_->find(path);
        // The checks come before the dirty mark and the listeners, so removing a missing text
        // changes nothing and tells nobody. A node without a parent cannot be removed.
        if (!node || node.type() != pugi::node_element || !node.parent())
            return;
        node.parent().remove_child(node);
    }
    dirty_ = true;
    for (LanguageTextListener* listener : std::vector<LanguageTextListener*>(listeners_))
        listener->text_removed(path);
}

void LanguageText::save() {
    if (unlocked_ || !dirty_ || !lock_.held())
        return;
    // The shared lock would also stop a locking writer in this very process, so it is dropped for
    // the write and taken again afterwards on whatever file then has the name.
    lock_.release();
    document_->save(file_name_);
    lock_.take(file_name_);
}

void LanguageText::set_locked(bool locked) {
    // Remembered apart from the lock itself, so that a later load() knows whether to lock its
    // file.
    unlocked_ = !locked;
    if (locked) {
        if (!lock_.held())
            lock_.take(file_name_);
    } else {
        lock_.release();
    }
}

void LanguageText::add_listener(LanguageTextListener* listener) {
    listeners_.push_back(listener);
}

void LanguageText::remove_listener(LanguageTextListener* listener) {
    // Removes one entry, so a listener added twice is still called once per change; an unknown
    // listener is ignored.
    const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found != listeners_.end())
        listeners_.erase(found);
}

void LanguageText::notify_changed_(const std::string& path, const std::wstring& text) {
    // Iterates over a copy, so a listener may add or remove listeners while being told. One
    // removed during the pass is still called, so it must live until the pass ends.
    for (LanguageTextListener* listener : std::vector<LanguageTextListener*>(listeners_))
        listener->text_changed(path, text);
}

}  // namespace ostra::lark
