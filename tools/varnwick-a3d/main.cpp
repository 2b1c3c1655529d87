// varnwick-a3d quad OUT.a3d TEXTURE [SIDE [SECONDS]]
//     writes an animation of one textured square of SIDE pixels (default 64) centred on the
//     origin; with SECONDS, the square turns once about its centre in that time and loops
// varnwick-a3d info FILE.a3d
//     prints the objects, nodes, cameras and the play time of an animation
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/pak/PakIFStream.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/factories.h"
#include "framework/a3d/writer.h"

namespace {

using namespace ostra::lark::a3d;

// Gives the exit status for a wrong command line, 2, so callers can return its result directly; a
// file that can't be read or written ends with 1 instead.
int usage() {
    std::fprintf(stderr,
                 "usage: varnwick-a3d quad OUT.a3d TEXTURE [SIDE [SECONDS]]\n"
                 "       varnwick-a3d info FILE.a3d\n");
    return 2;
}

int quad(const std::string& out, const std::string& texture, float side, float seconds) {
    // Written as negations so that NaN, which fails every comparison, is turned away as well.
    if (!(side > 0) || !(seconds >= 0))
        return usage();
    Animation animation;
    auto object = std::make_shared<Object>();
    object->name = "quad";
    object->type = 0;
    object->material.alpha = 1;
    object->material.red = object->material.green = object->material.blue = 255;
    object->material.map.name = texture;
    const float h = side / 2;
    object->mesh.vertices = {
        {-h, -h, 0, 0, 1, 0}, {h, -h, 0, 1, 1, 0}, {-h, h, 0, 0, 0, 0}, {h, h, 0, 1, 0, 0}};
    // Two triangles that share the edge between corners 1 and 2 and wind the same way round;
    // reordering one alone would make it face the other way.
    object->mesh.indices = {0, 2, 1, 1, 2, 3};
    if (seconds > 0) {
        auto turn = new ostra::g::LinearRotationTrack();
        // Five keys a quarter turn apart: for 2 seconds they fall at 0, 0.5, 1, 1.5 and 2. The
        // last is (0, 0, 0, -1), the same rotation as the first, so the loop closes without a
        // jump. Start and end keys alone would describe no turn.
        for (int i = 0; i <= 4; ++i) {
            const float angle = static_cast<float>(i) * 3.14159265f / 4;  // half angles of quarter turns
            turn->add_key({{0, 0, std::sin(angle), std::cos(angle)}, seconds * static_cast<float>(i) / 4});
        }
        turn->update_times();
        object->transformation.rotation = ostra::Ptr<ostra::g::LinearRotationTrack>(turn);
        object->transformation.update_range();
        object->transformation.mode = 1;
    }
    animation.objects.push_back(object);
    if (!save_animation(out, animation)) {
        std::fprintf(stderr, "varnwick-a3d: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

int info(const std::string& path) {
    register_factories();
    ostra::lark::PakIFStream in(path.c_str());
    if (!in.is_open()) {
        std::fprintf(stderr, "varnwick-a3d: cannot open %s\n", path.c_str());
        return 1;
    }
    Animation animation;
    animation.read(in);
    // Checked before anything is printed, so a failed read leaves no partial listing on standard
    // output.
    if (!in) {
        std::fprintf(stderr, "varnwick-a3d: %s is damaged or cut short\n", path.c_str());
        return 1;
    }
    for (const auto& object : animation.objects)
        std::printf("object \"%s\" type %d, %zu vertices, texture \"%s\"\n", object->name.c_str(),
                    object->type, object->mesh.vertices.size(), object->material.map.name.c_str());
    for (const auto& [name, node] : animation.nodes)
        std::printf("node \"%s\"\n", name.c_str());
    for (const auto& [name, camera] : animation.cameras)
        std::printf("camera \"%s\"\n", name.c_str());
    std::printf("play time %g s\n", static_cast<double>(animation.play_time()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    // The count includes the program and the command, so 4 to 6 means two names and up to two
    // numbers. Text that is no number reads as 0, which quad refuses as a side but takes as a
    // still square for the seconds.
    if (command == "quad" && argc >= 4 && argc <= 6)
        return quad(argv[2], argv[3], argc > 4 ? std::strtof(argv[4], nullptr) : 64.0f,
                    argc > 5 ? std::strtof(argv[5], nullptr) : 0.0f);
    if (command == "info" && argc == 3)
        return info(argv[2]);
    return usage();
}
