// The library's small XML document: a tree of elements with attributes and text, read through
// the engine parser, looked up and extended by slash-separated element paths ("app/font"; "\"
// is accepted for "/"), and written back in its own layout, either in UTF-8 with a byte-order
// mark (when it was read from such a file) or in windows-1251. The publisher file
// "./publisher/app.xml" is read and written through it.
//
//     ostra::lark::xml::Node doc("./publisher/app.xml");
//     std::wstring language;
//     if (doc.get_attribute("app", "language", language)) ...
//     doc.save("./publisher/app.xml");
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostra::lark::xml {

class Element;
using ElementPtr = std::shared_ptr<Element>;

class Element {
public:
    struct Attribute {
        std::wstring value;
        int order = 0;  // how many attributes the element had when this one was added

        const std::wstring& text() const noexcept { return value; }
        // The leading number of the text ("12px" -> 12), 0 when there is none.
        int as_int() const;
        float as_float() const;
        // True only for exactly "true".
        bool as_bool() const;
    };
    using Attributes = std::map<std::string, Attribute>;

    explicit Element(std::string name);
    ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const std::string& name() const noexcept { return name_; }
    const std::wstring& text() const noexcept { return text_; }
    void set_text(const std::wstring& text) { text_ = text; }

    const Attributes& attributes() const noexcept { return attributes_; }
    // The attribute record, or null.
    const Attribute* attribute(const std::string& name) const;
    // Adds the attribute when the element does not have it yet; false when it had (the value
    // is then unchanged).
    bool add_attribute(const std::string& name, const std::wstring& value);
    void remove_attribute(const std::string& name);

    const std::vector<ElementPtr>& children() const noexcept { return children_; }
    // Appends a new empty child and returns it.
    ElementPtr add_child(const std::string& name);
    void append_child(const ElementPtr& child) { children_.push_back(child); }

private:
    std::string name_;
    std::wstring text_;
    Attributes attributes_;
    std::vector<ElementPtr> children_;
};

class Node {
public:
    // An empty document; a non-empty name is loaded.
    explicit Node(const std::string& file_name = std::string());

    // Replaces the document with the file's elements. False when the file cannot be opened;
    // malformed input keeps the elements read before the error.
    bool load(const std::string& file_name);
    // Creates the file's folders and writes the document. False when it cannot be written.
    bool save(const std::string& file_name) const;

    // The first element along the path, or empty.
    ElementPtr find(const std::string& path) const;
    // A new element at the end of the path; missing elements before it are created.
    ElementPtr create_path(const std::string& path);

    bool get_attribute(const std::string& path, const std::string& name, std::wstring& value) const;
    // Finds or creates the element, then adds the attribute unless the element has it already.
    void set_attribute(const std::string& path, const std::string& name, const std::wstring& value);
    void remove_attribute(const std::string& path, const std::string& name);

    // 1: written as UTF-8 with a byte-order mark; 0: windows-1251.
    int encoding_mode() const noexcept { return utf8_; }
    void set_encoding_mode(int mode) noexcept { utf8_ = mode; }

    const std::vector<ElementPtr>& elements() const noexcept { return elements_; }

private:
    std::vector<ElementPtr> elements_;
    int utf8_ = 0;
};

}  // namespace ostra::lark::xml
