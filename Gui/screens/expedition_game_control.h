// The expedition screen's game: the search game lives in Gui/expedition.
#pragma once

#include "Gui/expedition/expedition_game_control.h"
