// The factories of the animation classes, under the names ".a3d" archives store (with the
// further spellings other builds of the library wrote). Registered once, in table order, before
// the first animation record is read; readers call register_factories themselves.
#pragma once

#include "framework/a3d/camera.h"
#include "framework/a3d/material.h"
#include "framework/a3d/object.h"
#include "framework/a3d/property_controller.h"

namespace ostra::lark::a3d {

using MaterialColorController =
    g::MethodLinearController<Material, RgbaF, &Material::set_diffuse_color, names::kMaterialColor>;
using FogColorController = g::MethodLinearController<Fog, RgbaF, &Fog::set_color, names::kFogColor>;
using MorphTimeController =
    g::MethodLinearController<MeshMorph, float, &MeshMorph::set_morph_time, names::kMorphTime>;
using MaterialAlphaController =
    g::MethodLinearController<Material, float, &Material::set_alpha, names::kMaterialAlpha>;
using FogDensityController = g::MethodLinearController<Fog, float, &Fog::set_density, names::kFogDensity>;
using CameraFovController = g::MethodLinearController<Camera, float, &Camera::set_fov, names::kCameraFov>;

// Registers every factory (once; later calls do nothing). Thread-safe.
void register_factories();

}  // namespace ostra::lark::a3d
