// A process-wide registry that exists only while some code has made it: the developer property
// window's views and value selecters are recorded only while something wants them. It answers
// null before it is made and after it is dropped. Main thread only.
//
//     using Views = detail::OptionalRegistry<PropertyViewRegistry>;
//     Views::create();                      // once the window opens; a second call keeps it
//     if (PropertyViewRegistry* views = Views::get()) ...
#pragma once

#include <memory>

namespace ostra::properties::detail {

template <class Registry>
class OptionalRegistry {
public:
    static Registry* get() noexcept { return slot().get(); }
    // Makes the registry unless it exists.
    static void create() {
        if (!slot())
            slot() = std::make_unique<Registry>();
    }
    static void destroy() noexcept { slot().reset(); }

private:
    static std::unique_ptr<Registry>& slot() noexcept {
        static std::unique_ptr<Registry> registry;
        return registry;
    }
};

}  // namespace ostra::properties::detail
