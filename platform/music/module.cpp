// The tracker module decoder: libopenmpt (opened at the first module) rendering 44100 Hz stereo.

#include <libopenmpt/libopenmpt.h>

#include <cmath>

#include "platform/music/decoders.h"
#include "platform/shared_library.h"

namespace platform::detail {

namespace {

constexpr int kModuleRate = 44100;

// Both the struct's slots and the lookups in openmpt() expand from this one list, so a libopenmpt
// function has to be added here before the decoder can call it.
#define PLATFORM_OPENMPT_FUNCTIONS(X)               \
    X(openmpt_error_func_ignore)                    \
    X(openmpt_free_string)                          \
    X(openmpt_log_func_silent)                      \
    X(openmpt_module_create_from_memory2)           \
    X(openmpt_module_destroy)                       \
    X(openmpt_module_get_current_order)             \
    X(openmpt_module_get_current_row)               \
    X(openmpt_module_get_duration_seconds)          \
    X(openmpt_module_get_num_orders)                \
    X(openmpt_module_read_interleaved_float_stereo) \
    X(openmpt_module_set_position_order_row)        \
    X(openmpt_module_set_position_seconds)          \
    X(openmpt_module_set_repeat_count)

struct OpenMptLibrary {
    PLATFORM_OPENMPT_FUNCTIONS(PLATFORM_LIBRARY_SLOT)
};

// The static is filled on the first call and then reused, so a failed load is remembered too:
// later calls return the same error without another attempt.
const LoadedFunctions<OpenMptLibrary>& openmpt() {
    static const auto loaded = load_functions<OpenMptLibrary>(
        VARNWICK_SONAME_LIBOPENMPT,
        [](auto& library, auto& table) { PLATFORM_OPENMPT_FUNCTIONS(PLATFORM_LIBRARY_FIND) });
    return loaded;
}

class OpenMptDecoder final : public ModuleDecoder {
public:
    // Takes over the module, which the destructor destroys. The length is the duration in whole
    // frames, so 2.5 seconds gives 110250; an infinite, NaN or non-positive duration becomes 0,
    // meaning unknown.
    OpenMptDecoder(const OpenMptLibrary& mpt, openmpt_module* module) : mpt_(mpt), module_(module) {
        const double seconds = mpt_.openmpt_module_get_duration_seconds(module_);
        length_ =
            std::isfinite(seconds) && seconds > 0 ? static_cast<std::uint64_t>(seconds * kModuleRate) : 0;
        set_looping(false);
    }
    ~OpenMptDecoder() override { mpt_.openmpt_module_destroy(module_); }

    int channels() const override { return 2; }
    int rate() const override { return kModuleRate; }
    std::uint64_t length() const override { return length_; }

    bool seek(std::uint64_t frame) override {
        // With an unknown length no frame is refused here. A frame equal to the length still
        // passes, and frame 66150 becomes 1.5 seconds.
        if (length_ && frame > length_)
            return false;
        mpt_.openmpt_module_set_position_seconds(module_, static_cast<double>(frame) / kModuleRate);
        return true;
    }

    std::size_t read(float* out, std::size_t frames) override {
        // The count is in stereo frames, so `out` needs room for twice as many floats.
        return mpt_.openmpt_module_read_interleaved_float_stereo(module_, kModuleRate, frames, out);
    }

    int orders() const override { return mpt_.openmpt_module_get_num_orders(module_); }
    bool set_order(int order, int row) override {
        // Only the order is checked here; the row goes to libopenmpt as given.
        if (order < 0 || order >= orders())
            return false;
        mpt_.openmpt_module_set_position_order_row(module_, order, row);
        return true;
    }
    int order() const override { return mpt_.openmpt_module_get_current_order(module_); }
    int row() const override { return mpt_.openmpt_module_get_current_row(module_); }
    void set_looping(bool looping) override {
        // For libopenmpt, -1 repeats forever and 0 plays once without repeating.
        mpt_.openmpt_module_set_repeat_count(module_, looping ? -1 : 0);
    }

private:
    const OpenMptLibrary& mpt_;
    openmpt_module* module_;
    std::uint64_t length_ = 0;
};

}  // namespace

// The bytes are released on return, which works because libopenmpt does not need the input once
// the module has been created.
std::unique_ptr<ModuleDecoder> open_module(std::vector<std::uint8_t> bytes, std::string* error) {
    const OpenMptLibrary* mpt = openmpt().table();
    if (!mpt) {
        if (error)
            *error = openmpt().error;
        return nullptr;
    }
    int code = 0;
    const char* message = nullptr;
    openmpt_module* module = mpt->openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), mpt->openmpt_log_func_silent, nullptr, mpt->openmpt_error_func_ignore,
        nullptr, &code, &message, nullptr);
    if (!module) {
        if (error)
            *error = message && *message ? message : "not a module";
        if (message)
            mpt->openmpt_free_string(message);
        return nullptr;
    }
    // A message can accompany success as well, and it is the caller's to free.
    if (message)
        mpt->openmpt_free_string(message);
    return std::make_unique<OpenMptDecoder>(*mpt, module);
}

}  // namespace platform::detail
