// The property manager of an XML property file ("properties.xml", "properties_<language>.xml").
//
// Reading: every element with attributes becomes a Properties object of its element path, with
// one property per attribute in document order. Elements named with a final "." are numbered
// in reading order: the second <item.> under root/shop is "root/shop/item.00002".
//
// Writing: objects in path order, their non-transient properties as attributes; a numbered
// path places its properties on that element (item.00002 is the second <item.>), so paths
// survive a save and a load unchanged. The file is written as UTF-8 with a signature to
// "<file>.tmp"; then the old file is kept as "<file>.bak" and the temporary file replaces it in
// one step, so a save stopped at any moment leaves the file with its old or its new contents.
// A failed save shows "Properties was not saved: <file>" and changes no file.
#pragma once

#include <functional>
#include <string>

#include "base/properties/property_manager.h"

namespace ostra::lark {

class LarkPropertyManager : public properties::PropertyManager {
public:
    LarkPropertyManager();
    // Saves when modified.
    ~LarkPropertyManager() override;

protected:
    void load_file(const std::string& file_name) override;
    bool save_file(const std::string& file_name) override;
};

// Where a path's properties go in the written document: numbered components (a final "."
// followed by five characters that read as a number of at least 1) become position steps,
// "root/shop/item.00002" giving "root/shop/item.[2]". Answers false when nothing was numbered.
bool numbered_placement(const std::string& path, std::string& placement);

namespace testing {

// The steps of writing a property file, for tests that make one fail or stop.
enum class SaveStep { write_temporary, remove_backup, make_backup, replace };
// Called before each step; answering false makes the step fail as if the system had refused
// it (a refused write leaves half of the bytes behind). An empty hook lets every step run.
void set_save_step_hook(std::function<bool(SaveStep)> hook);

}  // namespace testing

}  // namespace ostra::lark
