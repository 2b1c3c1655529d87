/*
 * Builds the error for ScreenEntry's empty-call check here, so the header needs no exception
 * include.
 */
#include "game/app/screen_table.h"

#include "base/foundation/exception.h"

namespace ostra::varnwick::gui {

void throw_missing_screen(const char* name) {
    OSTRA_THROW_LOGIC(std::string("The screen table has no ") + name + " screen");
}

}  // namespace ostra::varnwick::gui
