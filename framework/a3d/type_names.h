// The type names under which the animation classes are stored in ".a3d" archives. They are part
// of the file format and never come from the compiler's type information.
#pragma once

namespace ostra::lark::a3d::names {

// Spells out the exact text that stands for each class in an archive. The spelling is the one
// Microsoft's compiler gives types: class and struct written out, no blank after a comma, a blank
// between closing angle brackets. A constant can serve as a template argument, as in
// VisibilityControllerBase, which returns it from type_name(), or be passed along with a handle
// that is written. One changed letter or blank makes another name. Some names come in variants
// that differ in a namespace, the calling convention or a __ptr64.
inline constexpr char kMaterial[] = "class ostra::lark::a3d::Material";
inline constexpr char kLinearFloat[] =
    "class ostra::g::LinearInterpolator<struct ostra::g::LinearKey<float> >";
inline constexpr char kMeshMorph[] = "class ostra::lark::a3d::MeshMorph";
inline constexpr char kTextureTransformation[] = "class ostra::lark::a3d::TextureTransformationController";
inline constexpr char kTextureAnimationController[] = "class ostra::lark::a3d::TextureAnimationController";
inline constexpr char kTextureSequence[] = "class ostra::lark::a3d::TextureSequence";
inline constexpr char kTextureSwitcher[] = "class ostra::lark::a3d::TextureSwitcher";
inline constexpr char kLinearVector[] =
    "class ostra::g::LinearInterpolator<struct ostra::g::LinearKey<class ostra::math::Vector3<float> > >";
inline constexpr char kLinearRotation[] =
    "class ostra::g::LinearInterpolator<struct ostra::g::LinearKey<class ostra::math::Quaternion<float> > >";
inline constexpr char kDiscreteTextureTransformation[] =
    "class ostra::lark::a3d::DiscreteTextureTransformationController";
inline constexpr char kDiscreteVector[] =
    "class ostra::g::DiscreteInterpolator<struct ostra::g::DiscreteKey<class ostra::math::Vector3<float> > >";
// The literal is broken between two closing brackets. The compiler joins the pieces, so the name
// ends in "Quaternion<float> > >", and the blank before the break must stay.
inline constexpr char kDiscreteRotation[] =
    "class ostra::g::DiscreteInterpolator<struct ostra::g::DiscreteKey<class ostra::math::Quaternion<float> "
    "> >";
// Names LinearFloatKey, not the LinearKey<float> of kLinearFloat, so the two tracks stay apart in
// an archive. VisibilityControllerBase::write picks this name for linear keys and
// kDiscreteVisibility for held ones.
inline constexpr char kLinearVisibility[] =
    "class ostra::g::LinearInterpolator<struct ostra::g::LinearFloatKey>";
inline constexpr char kMap[] = "class ostra::lark::a3d::Map";
// The string type appears as the full basic_string with its traits and allocator, since this
// spelling does not use typedef names. The first piece ends in "struct " with a blank; without it
// the word would run into std::char_traits.
inline constexpr char kDiscreteString[] =
    "class ostra::g::DiscreteInterpolator<struct ostra::g::DiscreteKey<class std::basic_string<char,struct "
    "std::char_traits<char>,class std::allocator<char> > > >";
inline constexpr char kCamera[] = "class ostra::lark::a3d::Camera";
inline constexpr char kDiscreteVisibility[] =
    "class ostra::g::DiscreteInterpolator<struct ostra::g::DiscreteFloatKey>";
inline constexpr char kFog[] = "class ostra::lark::a3d::Fog";
inline constexpr char kMapVideo[] = "class ostra::lark::a3d::MapVideoTextureController";
// The setter is part of the type: the braces hold its signature with __thiscall, the convention of
// member functions in 32-bit Windows programs. Renaming the setter or its parameter type in the
// code must leave this text alone.
inline constexpr char kMaterialColor[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Material,struct "
    "ostra::lark::a3d::RgbaF,{public: "
    "void __thiscall ostra::lark::a3d::Material::set_diffuse_color(struct ostra::lark::a3d::RgbaF),0}>";
// RgbaF stands in ostra::g here, at both places where it occurs: the value type and the setter's
// parameter.
inline constexpr char kMaterialColorOld[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Material,struct ostra::g::RgbaF,{public: "
    "void "
    "__thiscall ostra::lark::a3d::Material::set_diffuse_color(struct ostra::g::RgbaF),0}>";
// The 64-bit spelling of kMaterialColor: __cdecl in place of __thiscall, and __ptr64 after the
// parameter list.
inline constexpr char kMaterialColor64[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Material,struct "
    "ostra::lark::a3d::RgbaF,{public: "
    "void __cdecl ostra::lark::a3d::Material::set_diffuse_color(struct ostra::lark::a3d::RgbaF) __ptr64,0}>";
inline constexpr char kLinearColor[] =
    "class ostra::g::LinearInterpolator<struct ostra::g::LinearKey<struct ostra::lark::a3d::RgbaF> >";
inline constexpr char kLinearColorOld[] =
    "class ostra::g::LinearInterpolator<struct ostra::g::LinearKey<struct ostra::g::RgbaF> >";
// The fog colour has the same three forms as the material colour: this one, one with
// ostra::g::RgbaF, and one with __cdecl and __ptr64.
inline constexpr char kFogColor[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Fog,struct "
    "ostra::lark::a3d::RgbaF,{public: void "
    "__thiscall ostra::lark::a3d::Fog::set_color(struct ostra::lark::a3d::RgbaF),0}>";
inline constexpr char kFogColorOld[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Fog,struct ostra::g::RgbaF,{public: void "
    "__thiscall ostra::lark::a3d::Fog::set_color(struct ostra::g::RgbaF),0}>";
inline constexpr char kFogColor64[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Fog,struct "
    "ostra::lark::a3d::RgbaF,{public: void "
    "__cdecl ostra::lark::a3d::Fog::set_color(struct ostra::lark::a3d::RgbaF) __ptr64,0}>";
inline constexpr char kVisibility[] = "class ostra::lark::a3d::VisibilityController";
// Only the namespace sets this apart from kVisibility, the name that VisibilityController returns
// from type_name().
inline constexpr char kVisibilityOld[] = "class ostra::g::VisibilityController";
inline constexpr char kDiscreteVisibilityController[] =
    "class ostra::lark::a3d::DiscreteVisibilityController";
inline constexpr char kDiscreteVisibilityControllerOld[] = "class ostra::g::DiscreteVisibilityController";
// float is built in, so neither class nor struct stands before it, unlike RgbaF in the colour
// names. The pair differs only in the calling convention and __ptr64.
inline constexpr char kMorphTime[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::MeshMorph,float,{public: void __thiscall "
    "ostra::lark::a3d::MeshMorph::set_morph_time(float),0}>";
inline constexpr char kMorphTime64[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::MeshMorph,float,{public: void __cdecl "
    "ostra::lark::a3d::MeshMorph::set_morph_time(float) __ptr64,0}>";
inline constexpr char kMaterialAlpha[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Material,float,{public: void __thiscall "
    "ostra::lark::a3d::Material::set_alpha(float),0}>";
inline constexpr char kMaterialAlpha64[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Material,float,{public: void __cdecl "
    "ostra::lark::a3d::Material::set_alpha(float) __ptr64,0}>";
inline constexpr char kFogDensity[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Fog,float,{public: void __thiscall "
    "ostra::lark::a3d::Fog::set_density(float),0}>";
inline constexpr char kFogDensity64[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Fog,float,{public: void __cdecl "
    "ostra::lark::a3d::Fog::set_density(float) __ptr64,0}>";
inline constexpr char kCameraFov[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Camera,float,{public: void __thiscall "
    "ostra::lark::a3d::Camera::set_fov(float),0}>";
inline constexpr char kCameraFov64[] =
    "class ostra::g::MethodLinearController<class ostra::lark::a3d::Camera,float,{public: void __cdecl "
    "ostra::lark::a3d::Camera::set_fov(float) __ptr64,0}>";

}  // namespace ostra::lark::a3d::names
