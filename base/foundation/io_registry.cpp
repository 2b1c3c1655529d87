/*
 * Writes and reads the records of archived objects and raw blocks, keeping shared identity and
 * factory names through a registry. The writer numbers each new shared address and each new name,
 * and a repeat is stored as its number alone. The reader rebuilds the name numbering by position,
 * so both ends must pass through the records in the same order. OStream::write_object and
 * write_block write a header and then a payload only if the header asks for one;
 * IStream::read_object and read_block either return what a reference names or make, fill and
 * register something new.
 */
#include "base/foundation/io_registry.h"

#include <cstring>
#include <memory>
#include <ostream>

#include "base/foundation/allocator.h"
#include "base/foundation/error_info.h"
#include "base/foundation/factory.h"
#include "base/foundation/io_shared_owners.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"

namespace ostra::io {

namespace {

// Only the addresses of these two matter: they are distinct, so they serve as kinds that cannot be
// confused, and their values are never read.
const char kObjectKindTag = 0;
const char kRawBlockKindTag = 0;

// The factory name as the object trace writes it: angle brackets escaped.
std::string escaped_name(std::string_view name) {
    std::string text;
    for (char c : name) {
        if (c == '<')
            text += "&lt;";
        else if (c == '>')
            text += "&gt;";
        else
            text += c;
    }
    return text;
}

}  // namespace

const void* object_kind() noexcept {
    return &kObjectKindTag;
}
const void* raw_block_kind() noexcept {
    return &kRawBlockKindTag;
}

Object::~Object() = default;

// The choice must match the data: Registry1 starts a new name with its length, while Registry2
// starts it with a zero word.
std::unique_ptr<Registry> make_registry(bool legacy) {
    if (legacy)
        return std::make_unique<Registry1>();
    return std::make_unique<Registry2>();
}

// ---------------------------------------------------------------------------------------------
// BasicRegistry

BasicRegistry::BasicRegistry() = default;
BasicRegistry::~BasicRegistry() = default;

void BasicRegistry::reset() {
    clear_objects();
    clear_factories();
}

// Object numbering starts again from 2 after this, so a reader has to clear at the same point as
// the writer; otherwise a reused id would be taken for a reference to an older object.
void BasicRegistry::clear_objects() {
    loaded_.clear();
    written_.clear();
}

void BasicRegistry::clear_factories() {
    factories_read_.clear();
    names_written_.clear();
    // Without this known_name_ could still answer from the remembered name with an id of the
    // cleared table.
    last_name_id_ = 0;
}

bool BasicRegistry::write_object_header(OStream& out, const void* object, std::string_view factory_name,
                                        bool unshared) {
    // The result is true only when the caller must write a payload. Null, a reference and a failed
    // stream all give false, and the stream's state tells the failure apart.
    std::uint32_t id = kIdUnshared;
    bool known = false;
    if (!unshared) {
        if (!object) {
            id = kIdNull;
        } else if (auto found = written_.find(object); found != written_.end()) {
            id = found->second;
            known = true;
        } else {
            // Keys are numbered from 2 in order of first writing (0 and 1 are taken).
            id = static_cast<std::uint32_t>(written_.size()) + 2;
        }
    }
    out.write_int32(kTagObject);
    out.write_int32(id);
    if (!out)
        return false;
    out.write_int32(std::uint32_t{0});
    if (!out)
        return false;
    if (!unshared && (id == kIdNull || known))
        return false;
    if (!write_factory(out, factory_name))
        return false;
    // Entered before the caller writes the payload, so an object that is reached again from inside
    // its own payload becomes a reference instead of an endless recursion, and nested objects get
    // later numbers.
    if (!unshared)
        written_.emplace(object, id);
    return true;
}

// Accepts three layouts: a tag, an id and a reserved word; a tag and an id; or an id alone, for
// which the stream steps back four bytes and reads the same word again.
bool BasicRegistry::read_tag_and_id_(IStream& in, std::uint32_t& id) {
    std::uint32_t tag = 0;
    in.read_int32(tag);
    if (tag != kTagNoReserved && tag != kTagObject && tag != kTagNoReserved2) {
        // The older layout: no tag, the word read is the id.
        if (in.buffer() && in)
            in.seek(in.tell() - 4);
        tag = kTagNoReserved;
    }
    id = 0;
    in.read_int32(id);
    if (!in)
        return false;
    if (tag == kTagObject) {
        std::uint32_t reserved = 0;
        in.read_int32(reserved);
        if (!in)
            return false;
    }
    return true;
}

bool BasicRegistry::read_object_header(IStream& in, ObjectRef& ref, std::uint32_t& id) {
    // The common record: its tag with the reserved word, an id not loaded before and the id of
    // a factory read before, taken in one step where the get area holds them. Anything else
    // (another tag, a null record, a reference, a factory name, a bad id, a record across the
    // end of the area) is read word by word below.
    if (factory_ids_first_) {
        // The 16 bytes are the tag, the id, the reserved word and the factory reference. Peeking
        // does not consume them, so when the test below fails the slow path starts from the same
        // place. Where names come by length first, a nonzero fourth word would not be an id, hence
        // the condition on factory_ids_first_.
        if (const char* at = in.peek_(16)) {
            std::uint32_t words[4];
            std::memcpy(words, at, sizeof words);
            const std::uint32_t stored = words[1], factory = words[3];
            // With three factories read, a record of id 5 and factory 2 passes if 5 is not loaded
            // yet, and takes factories_read_[1].
            if (words[0] == kTagObject && stored != kIdNull && factory != 0 &&
                factory <= factories_read_.size() && (stored == kIdUnshared || !loaded_.contains(stored))) {
                in.skip_peeked_(sizeof words);
                id = stored;
                // A factory given by the caller takes precedence over the stored one, as in the
                // slow path.
                if (!ref.factory)
                    ref.factory = factories_read_[factory - 1];
                return true;
            }
        }
    }
    return read_header_by_words_(in, ref, id);
}

// True means that a payload follows. False with ref.object set is a reference to something already
// loaded; false with it null is a null record, a reference to a skipped object or a failed read.
bool BasicRegistry::read_header_by_words_(IStream& in, ObjectRef& ref, std::uint32_t& id) {
    std::uint32_t stored = 0;
    id = 0;
    if (!read_tag_and_id_(in, stored))
        return false;
    if (stored == kIdNull)
        return false;
    id = stored;
    if (stored != kIdUnshared) {
        if (auto found = loaded_.find(stored); found != loaded_.end()) {
            ref.object = found->second.object;
            ref.kind = found->second.kind;
            return false;
        }
    }
    const bool had_factory = ref.factory != nullptr;
    // The reference is read even if the caller brought a factory, because it stands in the stream
    // and a new name must take its number. A missing factory is worth a warning only when it would
    // have been used.
    AbstractFactory* read = read_factory(in, !had_factory);
    if (!had_factory)
        ref.factory = read;
    return true;
}

void BasicRegistry::register_object(void* object, std::uint32_t id, const void* kind) {
    // Unshared records all carry this one id, so storing it would make the next of them look like
    // a reference.
    if (id == kIdUnshared)
        return;
    loaded_[id] = Loaded{object, kind};
}

void BasicRegistry::forget_object(std::uint32_t id) {
    if (id == kIdUnshared)
        return;
    loaded_.erase(id);
}

bool BasicRegistry::skip_object_header(IStream& in) {
    std::uint32_t id = 0;
    if (!read_tag_and_id_(in, id))
        return false;
    if (id == kIdNull)
        return false;
    if (id != kIdUnshared && loaded_.count(id))
        return true;
    // Skipping still has to read the factory reference: a new name in it gets a number that later
    // records may use.
    read_factory(in, false);
    return true;
}

AbstractFactory* BasicRegistry::read_factory_name_(IStream& in, std::uint32_t length, bool report_missing) {
    // Checked before the string is made, so a damaged length cannot ask for a huge allocation.
    if (length == 0 || length > kMaxFactoryNameLength) {
        log_error.record() << "Invalid factory name length (" << length << ")." << std::endl;
        const InvalidFactoryNameLengthError info(length);
        in.set_failed(&info);
        return nullptr;
    }
    std::string name(length, '\0');
    in.read_raw(name.data(), length);
    if (!in) {
        log_error.record() << "Reading factory name failed." << std::endl;
        return nullptr;
    }
    AbstractFactory* factory = find_factory(name);
    // A name without a factory is entered too, as null. Leaving it out would shift the number of
    // every later name away from the writer's.
    factories_read_.push_back(factory);
    if (!factory && report_missing) {
        log_warning.record() << "`" << name << "' factory not found." << std::endl;
    }
    return factory;
}

// Ids start at 1: with three factories read, id 3 gives the last, while 0 and 4 fail the stream. A
// null result without a failure means the name was read but has no factory.
AbstractFactory* BasicRegistry::factory_by_id_(IStream& in, std::uint32_t id) {
    const auto count = static_cast<std::uint32_t>(factories_read_.size());
    if (id >= 1 && id <= count)
        return factories_read_[id - 1];
    log_error.record() << "Invalid factory id (" << id << ") while loading object. There are " << count
                       << " factories loaded at the time." << std::endl;
    const InvalidFactoryIdError info(id, count);
    in.set_failed(&info);
    return nullptr;
}

std::uint32_t BasicRegistry::known_name_(std::string_view name) const {
    // Runs of records with the same factory name are answered here without a map lookup. The
    // result 0 means unknown, which is free because ids start at 1.
    if (last_name_id_ && name == last_name_)
        return last_name_id_;
    auto found = names_written_.find(name);
    if (found == names_written_.end())
        return 0;
    last_name_ = name;
    last_name_id_ = found->second;
    return last_name_id_;
}

void BasicRegistry::enter_name_(std::string_view name) {
    // The size is taken before the insertion, so the third name gets 3, matching its place in the
    // reader's factories_read_.
    names_written_.emplace(name, static_cast<std::uint32_t>(names_written_.size()) + 1);
}

// ---------------------------------------------------------------------------------------------
// The two encodings of factory references

bool BasicRegistry::written_ok_(OStream& out, const char* problem) {
    if (out)
        return true;
    log_error.record() << problem << std::endl;
    return false;
}

bool BasicRegistry::write_new_name_(OStream& out, std::string_view name, bool legacy) {
    if (name.empty()) {
        // A programming error: the reader could not find a factory for the object.
        const char* message = "Invalid attempt to store empty factory name.";
        // The two formats report their own source location and throw different types, Failure for
        // the legacy one and Exception otherwise. Both leave before anything is written or
        // entered.
        if (legacy) {
            const SourceLocation where{"..\\src\\ostra\\Registry1", 43,
                                       "ostra::io::Registry1::write_factory"};
            Failure failure(message);
            if (report_failure(where, failure))
                ostra::detail::break_into_debugger();
            throw failure;
        }
        const SourceLocation where{"..\\src\\ostra\\Registry2", 45, "ostra::io::Registry2::write_factory"};
        Exception failure(message);
        if (report_failure(where, failure))
            ostra::detail::break_into_debugger();
        throw failure;
    }
    // For a new name "abc" Registry2 writes 0, 3 and the characters, Registry1 just 3 and the
    // characters. The empty name refused above would have length 0, which Registry1 uses to
    // announce an id.
    if (!legacy)
        out.write_int32(std::uint32_t{0});
    out.write_int32(static_cast<std::uint32_t>(name.size()));
    if (out)
        out.write_raw(name.data(), name.size());
    enter_name_(name);
    return written_ok_(out, "Failed to write factory name.");
}

bool Registry2::write_factory(OStream& out, std::string_view name) {
    const std::uint32_t id = known_name_(name);
    if (!id)
        return write_new_name_(out, name, false);
    // An id is never 0, so the reader can tell it from the zero word in front of a new name.
    out.write_int32(id);
    return written_ok_(out, "Failed to write factory id.");
}

AbstractFactory* Registry2::read_factory(IStream& in, bool report_missing) {
    std::uint32_t value = 0;
    in.read_int32(value);
    if (!in)
        return nullptr;
    // A nonzero word is the id of an earlier name; zero announces a length and a new name.
    if (value != 0)
        return factory_by_id_(in, value);
    std::uint32_t length = 0;
    in.read_int32(length);
    if (!in) {
        log_error.record() << "Failed to read factory name length." << std::endl;
        return nullptr;
    }
    return read_factory_name_(in, length, report_missing);
}

bool Registry1::write_factory(OStream& out, std::string_view name) {
    const std::uint32_t id = known_name_(name);
    if (!id)
        return write_new_name_(out, name, true);
    // The zero stands where a name's length would be and tells the reader that an id follows.
    out.write_int32(std::uint32_t{0});
    if (out.good())
        out.write_int32(id);
    return written_ok_(out, "Failed to write factory id.");
}

AbstractFactory* Registry1::read_factory(IStream& in, bool report_missing) {
    std::uint32_t value = 0;
    in.read_int32(value);
    if (!in)
        return nullptr;
    // The reverse of Registry2: a nonzero word is already the length of a new name, and zero is
    // followed by an id.
    if (value != 0)
        return read_factory_name_(in, value, report_missing);
    std::uint32_t id = 0;
    in.read_int32(id);
    if (!in) {
        log_error.record() << "Failed to read factory id." << std::endl;
        return nullptr;
    }
    return factory_by_id_(in, id);
}

// ---------------------------------------------------------------------------------------------
// Object and block records

void OStream::write_object(const Object* object, std::string_view factory_name, bool unshared) {
    // A null object has to take the null id. As an unshared record it would get a header that asks
    // for a payload, and the write below would go through the null pointer.
    if (!object)
        unshared = false;
    // The object trace reaches a log only when its channel records; asked once per record.
    const bool trace = trace_log0.would_record();
    Registry& registry = ensure_registry();
    if (!registry.write_object_header(*this, object, factory_name, unshared)) {
        if (trace)
            trace_log0.write("<reference/>") << std::endl;
        return;
    }
    if (trace) {
        if (LogRecord record = trace_log0.record()) {
            record << "<object tag=\"" << escaped_name(factory_name) << "\">" << std::endl;
        }
    }
    // read_object expects a length word before the payload under the same flag, so both streams
    // must agree on it.
    if (!(flags_ & flag_length_prefix)) {
        object->write(*this);
    } else {
        write_with_length_(*object);
    }
    if (trace)
        trace_log0.write("</object>") << std::endl;
}

void OStream::write_block(const void* data, std::uint32_t length, std::string_view factory_name,
                          bool unshared) {
    // As with objects, null must be stored as the null id so that no payload is copied from it.
    if (!data)
        unshared = false;
    Registry& registry = ensure_registry();
    if (!registry.write_object_header(*this, data, factory_name, unshared))
        return;
    if (!good())
        return;
    // A block carries its length whatever the flags say, since read_block always reads one.
    write_int32(length);
    write_raw(data, length);
}

bool IStream::skip_object() {
    std::uint32_t length = 0;
    read_int32(length);
    const char* problem = nullptr;
    // Without the flag no length was stored, so there is no way to find the end of an unknown
    // object and the stream is failed.
    if (!(flags_ & flag_length_prefix)) {
        problem = "Failed to skip object.";
    } else if (!*this) {
        return false;
    } else if (length == 0xFFFFFFFFu) {
        problem = "Data length is not available for skipping.";
    } else {
        // A length of 20 read up to position 100 moves the stream to 120, the start of whatever
        // follows the object.
        const std::int64_t here = tell();
        if (here < 0 || !check_count(length) || !seek(here + length)) {
            problem = "Seek failed while skipping data.";
        }
    }
    if (problem) {
        log_error.record() << problem << std::endl;
        set_failed();
        return false;
    }
    return true;
}

// True leaves the stream at the payload of a new record. Otherwise ref.object is the object or
// block a valid reference names, or null.
template <class KindTest>
bool IStream::read_record_header_(AbstractFactory* factory, ObjectRef& ref, std::uint32_t& id,
                                  KindTest accepts) {
    ref = ObjectRef{};
    ref.factory = factory;
    if (ensure_registry().read_object_header(*this, ref, id))
        return true;
    // The registry keeps untyped pointers, so the kind is what stops a raw block from being cast
    // to Object, or an object from being handed out as a block.
    if (ref.object && !accepts(ref.kind)) {
        // The id names something loaded as another kind of record.
        ref.object = nullptr;
        const TextualErrorInfo info("Reference to a record of another kind.");
        set_failed(&info);
    } else if (ref.object && ref.kind == object_kind() && boost_registry().released(ref.object)) {
        // The id names an object read as a pointer that its readers have all let go: it is gone.
        ref.object = nullptr;
        const TextualErrorInfo info("Reference to a record whose pointers were all let go.");
        set_failed(&info);
    }
    return false;
}

Object* IStream::read_object(AbstractFactory* factory) {
    bool created = false;
    return read_object(factory, created);
}

// created becomes true only for an object made by this call; a reference returns the earlier
// object and leaves it false.
Object* IStream::read_object(AbstractFactory* factory, bool& created) {
    created = false;
    ObjectRef ref;
    std::uint32_t id = 0;
    if (!read_record_header_(factory, ref, id, [](const void* kind) { return kind == object_kind(); }))
        return static_cast<Object*>(ref.object);
    // Reading the header has already made sure that there is a registry.
    Registry& registry = *registry_;
    AbstractFactory* maker = ref.factory;
    // A factory that makes blocks cannot supply an Object, so it counts as missing and the record
    // is skipped.
    if (maker && !maker->makes_objects())
        maker = nullptr;
    if (!maker) {
        if (!skip_object())
            return nullptr;
        // The id is entered with null, so a later reference to the skipped object gives null
        // instead of being read as a new record.
        registry.register_object(nullptr, id, object_kind());
        log_warning.record() << "Object skipped." << std::endl;
        set_state(skipped | (buffer_ ? 0 : bad));
        return nullptr;
    }
    std::uint32_t length = 0;
    if (flags_ & flag_length_prefix) {
        read_int32(length);
        if (!*this)
            return nullptr;
    }
    const std::int64_t start = tell();
    Object* object = nullptr;
    std::size_t loaded_before = 0;
    try {
        object = static_cast<Object*>(maker->create_obj());
        if (!object)
            return nullptr;
        // Counted before the object itself is entered and compared after it is forgotten, so a
        // higher count means that records nested in it are still registered.
        loaded_before = registry.loaded_count();
        if (id != kIdUnshared)  // the registry names no unshared record
            registry.register_object(object, id, object_kind());
        // The object is registered by now, so a reference to it from within its own payload finds
        // it.
        object->read(*this);
        if ((flags_ & flag_length_prefix) && start >= 0) {
            const std::int64_t end = tell();
            const std::int64_t expected = start + length;
            // A payload of length 20 starting at 100 must end at 120; ending at 118 is logged as
            // loaded less than must. The stream is marked failed, but the object is still returned
            // unless that throws.
            if (end != expected) {
                anonymous_log0.record()
                    << "Object: " << maker->name() << " - "
                    << (end >= 0 && end < expected ? "loaded less than must" : "loaded more than must")
                    << std::endl;
                set_state(bad | fail);
            }
        }
    } catch (...) {
        // A second exception is swallowed here, so that the object is still dealt with and the
        // first exception is the one passed on.
        try {
            registry.forget_object(id);
        } catch (...) {
        }
        if (object) {
            // Records read inside the object stay named by the registry, and the object may own
            // what they made: it then lives on with the stream, so that a later reference to
            // them never reaches freed memory.
            if (registry.loaded_count() > loaded_before) {
                boost_registry().keep_orphan(object);
            } else {
                maker->delete_obj(object);
            }
        }
        throw;
    }
    created = true;
    return object;
}

void* IStream::read_block(AbstractFactory* factory) {
    bool created = false;
    return read_block(factory, created);
}

void* IStream::read_block(AbstractFactory* factory, bool& created) {
    created = false;
    ObjectRef ref;
    std::uint32_t id = 0;
    // With a factory the referenced block must be of that factory's kind; without one any record
    // but an object will do.
    const auto same_kind = [factory](const void* kind) {
        return factory ? kind == factory->block_kind() : kind != object_kind();
    };
    if (!read_record_header_(factory, ref, id, same_kind))
        return ref.object;
    Registry& registry = *registry_;
    std::uint32_t length = 0;
    read_int32(length);
    if (!*this)
        return nullptr;
    AbstractFactory* maker = ref.factory;
    // The counterpart of the test in read_object: a factory of objects cannot make a raw block, so
    // plain memory is used instead.
    if (maker && maker->makes_objects())
        maker = nullptr;
    if (maker && length > maker->object_size()) {
        // Never write past the destination the factory makes.
        const TextualErrorInfo info("Data block is longer than its destination.");
        set_failed(&info);
        return nullptr;
    }
    // Without a factory the stored length alone sets the size of the allocation, so it is checked
    // first.
    if (!maker && !check_count(length))
        return nullptr;
    void* data = maker ? maker->create_obj() : Allocator::allocate(length);
    if (!data)
        return nullptr;
    // The memory must go back to where it came from, the factory or the Allocator.
    const auto free_data = [maker, data] {
        if (maker)
            maker->delete_obj(data);
        else
            Allocator::free(data);
    };
    try {
        read_raw(data, length);
    } catch (...) {
        // A short read that the exception mask turns into a throw.
        free_data();
        throw;
    }
    if (!*this) {
        free_data();
        return nullptr;
    }
    // Unlike an object, a block is registered only once it is complete: its bytes are copied
    // without reading nested records, so nothing can refer to it earlier, and a failed read has no
    // entry to remove.
    registry.register_object(data, id, maker ? maker->block_kind() : raw_block_kind());
    created = true;
    return data;
}

}  // namespace ostra::io
