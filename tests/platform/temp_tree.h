#pragma once
// A temporary folder for one test, removed with everything in it afterwards.

#include "tests/temp_folder.h"

class TempTree : public test_support::TempFolder {
public:
    TempTree() : TempFolder("varnwick-platform") {}
};
