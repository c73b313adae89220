// g_materialEx.cpp: extended materials made by scripts: their textures and state blocks by
// name, the store of materials made without a name, and the binding of a material to an effect
// technique with parameter values.
// Resources and scene assets. Named materials live in the material map (g_material.cpp).
#include "gfx/g_effect.h"
#include "gfx/g_material.h"
#include "gfx/res_mngr.h"
#include "sys/dbg_console.h"

#include <cstring>
#include <new>

// Extended materials made without a name: owned here, freed with the render pipeline.
static TCArray<CMeshMaterial *> s_unnamedMaterials;

G_CTexture *G_MaterialExTexture(const char *name)
{
	if (!name || strcmp(name, "_null") == 0)
		return nullptr;
	G_CTexture *t = nullptr;
	CMeshMaterial::LoadTexture(&t, name, G_TextureParams(), nullptr);
	return t;
}

IDirect3DStateBlock9 **G_MaterialExStateBlock(const char *name)
{
	IDirect3DStateBlock9 **h = name ? g_resManager.GetStateBlock(name) : nullptr;
	if (name && !h)
		g_resManager.GetByName(name, true); // logs a missing name
	return h;
}

CMeshMaterial *G_MaterialExAdd(const CMeshMaterial &made, const char *name)
{
	if (name && *name) {
		if (CMeshMaterial *known = g_matMap.Get(name))
			return known;
		CMeshMaterial named(made);
		named.name = name;
		return g_matMap.Add(name, named);
	}
	CMeshMaterial *m = new (std::nothrow) CMeshMaterial(made);
	if (m)
		s_unnamedMaterials.Add(m, 0);
	return m;
}

void G_MaterialExFreeAll()
{
	for (int i = 0; i < s_unnamedMaterials.Count(); i++) {
		CMeshMaterial *m = s_unnamedMaterials[i];
		if (m->effectRef) {
			m->effectRef->FreeParams();
			delete m->effectRef;
		}
		delete m;
	}
	s_unnamedMaterials.SetMax(0);
}

bool G_MaterialBindEffect(CMeshMaterial *m, const char *effect, const char *technique,
                          const G_material_param_s *params, int count)
{
	CRes *rec = g_resManager.GetByName(effect, false);
	if (!rec || rec->kind != RES_EFFECT) {
		S_ConsolePrintfI("SetMateExFromTable no %s effect ffound\n", effect);
		return false;
	}
	G_CEffectRef *ref = new (std::nothrow) G_CEffectRef;
	if (!ref)
		return false;
	ref->effect = &rec->effect;
	const char *tech = technique;
	if (!tech) {
		TCArray<G_technique_s> *table = rec->effect.GetTechniqueTable();
		tech = table && table->Count() > 0 ? (*table)[0].name.Str() : nullptr;
		if (!tech) {
			S_LOG_ERR("Init effect error NO NAME\n");
			delete ref;
			return false;
		}
		S_ConsolePrintfI("Set tech name: %s\n", tech);
	}
	int index = 0;
	G_technique_s *found = ref->FindTechnique(tech, &index);
	if (!found) {
		S_LOG_ERR("Effect %s not found\n", tech);
		delete ref;
		return false;
	}
	if (!found->handle)
		S_ConsolePrintfE("MateEx Can't find technique %s\n", tech);
	ref->technique = index;
	for (int i = 0; i < count; i++) {
		const G_material_param_s &p = params[i];
		CTechniqueParam *param = CTechniqueParam::FindByName(found, p.name);
		if (!param)
			S_ConsolePrintfE("effect could not found parameter %s for technique %s\n", p.name, tech);
		else if (!p.data || p.size == 0)
			S_LOG_ERR("_Gfx.MaterialExCreate: parameter %s is not a live block\n", p.name);
		else {
			G_effect_value_s v;
			v.param = param;
			v.data = p.data;
			v.size = p.size < param->size ? p.size : param->size; // never read past the block
			ref->AddValue(v);
		}
	}
	if (ref->SelectTechnique() != 0) {
		S_ConsolePrintfE("EffectInitApplyStruct \n");
		ref->FreeParams();
		delete ref;
		return false;
	}
	m->effectRef = ref;
	return true;
}
