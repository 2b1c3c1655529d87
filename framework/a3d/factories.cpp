/*
 * Ties the class names stored in archives to factories that make the objects. Each class has one
 * Factory singleton under its main name, and every further spelling gets a SpellingFactory making
 * the same class. register_all holds the whole table and runs through register_factories, which
 * both the start-up initialiser and the record readers call. Whichever call comes first fills the
 * table.
 */
#include "framework/a3d/factories.h"

#include <mutex>
#include <new>

#include "base/foundation/factory.h"
#include "framework/a3d/texture_animation.h"
#include "framework/a3d/visibility_controller.h"

namespace ostra::lark::a3d {

namespace {

// A factory of T under a further spelling of its name; the singleton of Factory<T> carries the
// class's own name.
template <class T>
class SpellingFactory : public AbstractFactory {
public:
    explicit SpellingFactory(const char* name) : AbstractFactory(name) {}
    // Gives raw storage without running a constructor, or null when memory is short;
    // uninitialized_copy builds the object in it and skips a null.
    void* allocate_obj() override { return ::operator new(sizeof(T), std::nothrow); }
    void delete_obj(void* object) override { delete static_cast<io::Object*>(object); }
    // The cast to io::Object comes before the pointer turns into void*, because delete_obj casts
    // back to that same base.
    void* create_obj() override { return static_cast<io::Object*>(new T()); }
    void uninitialized_copy(void* storage, const void* source) override {
        if (storage)
            ::new (storage) T(*static_cast<const T*>(source));
    }
    std::size_t object_size() const override { return sizeof(T); }
    bool makes_objects() const override { return true; }
};

template <class T>
void add(const char* name) {
    Factory<T>::instance(name);
}

template <class T>
void add(const char* name, std::initializer_list<const char*> spellings) {
    Factory<T>::instance(name);
    for (const char* spelling : spellings)
        keep_factory(new SpellingFactory<T>(spelling));
}

void register_all() {
    add<Material>(names::kMaterial);
    add<g::LinearFloatTrack>(names::kLinearFloat);
    add<MeshMorph>(names::kMeshMorph);
    add<TextureTransformationController>(names::kTextureTransformation);
    add<TextureAnimationController>(names::kTextureAnimationController);
    add<TextureSequence>(names::kTextureSequence);
    add<TextureSwitcher>(names::kTextureSwitcher);
    add<g::LinearVectorTrack>(names::kLinearVector);
    add<g::LinearRotationTrack>(names::kLinearRotation);
    add<DiscreteTextureTransformationController>(names::kDiscreteTextureTransformation);
    add<g::DiscreteVectorTrack>(names::kDiscreteVector);
    add<g::DiscreteRotationTrack>(names::kDiscreteRotation);
    // Its key holds the same two floats as that of LinearFloatTrack but is a type of its own,
    // which gives this track a separate class and so a separate singleton.
    add<g::LinearVisibilityTrack>(names::kLinearVisibility);
    add<Map>(names::kMap);
    add<g::DiscreteStringTrack>(names::kDiscreteString);
    add<Camera>(names::kCamera);
    add<g::DiscreteVisibilityTrack>(names::kDiscreteVisibility);
    add<Fog>(names::kFog);
    add<MapVideoTextureController>(names::kMapVideo);
    // The first name goes to the singleton, the names in braces to spelling factories.
    add<MaterialColorController>(names::kMaterialColor, {names::kMaterialColorOld, names::kMaterialColor64});
    add<g::LinearColorTrack>(names::kLinearColor, {names::kLinearColorOld});
    add<FogColorController>(names::kFogColor, {names::kFogColorOld, names::kFogColor64});
    add<VisibilityController>(names::kVisibility, {names::kVisibilityOld});
    add<DiscreteVisibilityController>(names::kDiscreteVisibilityController,
                                      {names::kDiscreteVisibilityControllerOld});
    add<MorphTimeController>(names::kMorphTime, {names::kMorphTime64});
    add<MaterialAlphaController>(names::kMaterialAlpha, {names::kMaterialAlpha64});
    add<FogDensityController>(names::kFogDensity, {names::kFogDensity64});
    add<CameraFovController>(names::kCameraFov, {names::kCameraFov64});
}

// Registered at start-up when this file is linked in; readers call register_factories as well.
[[maybe_unused]] const bool registered_at_start = (register_factories(), true);

}  // namespace

void register_factories() {
    // Concurrent first callers wait until the table is complete. Nothing that register_all runs
    // may call register_factories again, as a nested call_once on the same flag can deadlock. If
    // registration throws, the next call tries again.
    static std::once_flag once;
    std::call_once(once, register_all);
}

}  // namespace ostra::lark::a3d

namespace ostra::g::detail {
// Lets read_handle in the controller header trigger registration through a plain declaration,
// without including the factories header.
void ensure_factories() {
    lark::a3d::register_factories();
}
}  // namespace ostra::g::detail
