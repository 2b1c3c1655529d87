// Reads arbitrary bytes as an archive. After the header, each step reads one byte that picks
// what to read next (a primitive, a text, a typed value, a container, an object, a raw block, a
// shared pointer, a versioned block), so the input steers the reader through every record kind.
// A step may also set an exception mask; after a step throws, the top bit of its byte says
// whether to clear the stream and read on, so records that reference what a failed read made
// are read too. Everything made is released at the end; nothing may crash, leak, free twice or
// read out of bounds.
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/foundation/allocator.h"
#include "base/foundation/error_info.h"
#include "base/foundation/factory.h"
#include "base/foundation/io_registry.h"
#include "base/foundation/io_shared.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "base/foundation/ptr.h"

namespace {

using namespace ostra;
using namespace ostra::io;

struct Leaf : Object {
    std::int32_t value = 0;
    std::string text;
    void write(OStream& out) const override { out.write_int32(value).write_string(text); }
    void read(IStream& in) override { in.read_int32(value).read_string(text); }
};

struct Node : Object {
    std::vector<std::int32_t> values;
    std::map<std::string, std::wstring> names;
    Ptr<Node> child;
    boost::shared_ptr<Leaf> leaf;
    void write(OStream& out) const override {
        write_item(out, values);
        write_item(out, names);
        write_ptr(out, child, "class ostra::fuzz::Node");
        write_shared(out, leaf, "class ostra::fuzz::Leaf");
    }
    void read(IStream& in) override {
        read_version(in, 1, "node_version");
        read_item(in, values);
        read_item(in, names);
        read_ptr(in, child);
        read_shared(in, leaf);
    }
};

// Reads a pointer, then a versioned block: a newer version throws after the pointer was read.
struct Box : Object {
    Ptr<Node> content;
    void write(OStream& out) const override {
        write_ptr(out, content, "class ostra::fuzz::Node");
        out.write_int32(1);
    }
    void read(IStream& in) override {
        read_ptr(in, content);
        read_version(in, 1, "box_version");
    }
};

OSTRA_REGISTER_FACTORY(Leaf, "class ostra::fuzz::Leaf");
OSTRA_REGISTER_FACTORY(Node, "class ostra::fuzz::Node");
OSTRA_REGISTER_FACTORY(Box, "class ostra::fuzz::Box");
// Registered under a long namespace form that the lookup abbreviates.
[[maybe_unused]] AbstractFactory& long_form_leaf = Factory<Leaf, 4>::instance("class ostra::g::d3d::Leaf");

struct Owned {
    std::vector<Object*> objects;
    std::vector<void*> blocks;
    std::vector<Ptr<Node>> nodes;
    std::vector<boost::shared_ptr<Leaf>> leaves;
    ~Owned() {
        for (Object* object : objects)
            delete object;
        for (void* block : blocks)
            Allocator::free(block);
    }
};

// Reads one value of the type in its archive encoding.
template <class T>
void read_one(IStream& in) {
    T value{};
    read_item(in, value);
}

void step(IStream& in, std::uint8_t op, Owned& owned) {
    switch (op % 14) {
        case 0:
            read_one<std::int32_t>(in);
            break;
        case 1:
            read_one<std::string>(in);
            break;
        case 2:
            read_one<std::wstring>(in);
            break;
        case 3: {
            ValueToRead value{0, -3, 7, 1 + (op >> 4) % 4, "FuzzEnum"};
            read_value(in, value);
            break;
        }
        case 4:
            read_one<std::vector<std::string>>(in);
            break;
        case 5: {
            std::map<std::string, std::string> entries;
            read_string_map(in, entries);
            break;
        }
        case 6:
            read_one<std::set<std::int64_t>>(in);
            break;
        case 7:
        case 8: {
            // Either the factory the archive names or a fixed one.
            AbstractFactory* factory =
                op % 14 == 8 ? &Factory<Leaf>::instance("class ostra::fuzz::Leaf") : nullptr;
            bool created = false;
            Object* object = in.read_object(factory, created);
            if (created)
                owned.objects.push_back(object);
            break;
        }
        case 9: {
            bool created = false;
            void* block = in.read_block(nullptr, created);
            if (created)
                owned.blocks.push_back(block);
            break;
        }
        case 10: {
            Ptr<Node> node;
            read_ptr(in, node);
            owned.nodes.push_back(node);
            break;
        }
        case 11: {
            boost::shared_ptr<Leaf> leaf;
            read_shared(in, leaf);
            owned.leaves.push_back(leaf);
            break;
        }
        case 12: {
            // Go on after a failure: whatever the registry still names must stay valid.
            in.clear(0);
            break;
        }
        case 13: {
            // An exception mask chosen by the high bits, then a skip under it.
            static const std::uint32_t masks[] = {Stream::fail, Stream::eof,
                                                  Stream::bad | Stream::eof | Stream::fail,
                                                  Stream::skipped | Stream::fail};
            in.exceptions(masks[(op >> 4) & 3]);
            in.skip_object();
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        disable_log_levels(7, 0);
        return true;
    }();
    (void)quiet;
    std::stringbuf buffer(std::string(reinterpret_cast<const char*>(data), size),
                          std::ios::in | std::ios::binary);
    Owned owned;
    IStream in(static_cast<std::streambuf*>(&buffer));
    in.read_header();
    for (int i = 0; i < 64 && in.good(); ++i) {
        std::uint8_t op = 0;
        bool threw = false;
        try {
            read_byte(in, op);
            if (!in)
                break;
            step(in, op, owned);
        } catch (const Failure&) {
            threw = true;
        } catch (const IOVersionException&) {
            threw = true;
        }
        if (!threw)
            continue;
        if (!(op & 0x80))
            break;
        try {
            in.clear(0);
        } catch (const Failure&) {
            break;
        }
    }
    return 0;
}
