// Scripted runs of the game's application: input, steps and screenshots from a script on the
// virtual clock of the headless back-end, one frame per step. The game program runs one with
// --script FILE; the tests drive the game through the same lines.
//
//     std::istringstream script("wait MainMenuScreen 600\nclick 400 300\nsteps 10\n");
//     int status = run_script(app, script, std::cout);
#pragma once

#include <iosfwd>

namespace ostra::varnwick {

class GameApp;
// Runs a script of lines "steps N", "click X Y", "move X Y" (the pointer only), "key VK",
// "type TEXT", "top" (writes the top screen's class), "wait SCREEN N" (steps until that screen is
// on top, at most N; writes the steps taken), "times" (writes the CPU seconds the process has
// used since it started, and of the steps since the last "times" line their number and the
// costliest one's: which it was, its CPU milliseconds on the main thread and its real
// milliseconds), "screenshot FILE" (the next frame as PNG, a relative FILE taken from the folder the
// program was started in, and beside
// it FILE's stem + ".layout": a JSON line for each text, control, tooltip and character drawn,
// then the window title); "#" starts a comment. Answers 0 when the game ended by itself or was
// closed by a stop signal (SIGTERM or SIGINT, as by its window's close button: the last line then
// names the signal, "the game was stopped by SIGTERM"), 4 when the script ran out first, 2 for an
// unknown command, 5 when no frame or layout could be written, 6 when a waited-for screen did not
// come.
int run_script(GameApp& app, std::istream& script, std::ostream& out);

}  // namespace ostra::varnwick
