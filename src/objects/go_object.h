// go_object.h: CGameObject, the scripted entity of the engine: a placement (base matrix, timed
// motions, parent, rigid-body state), a visual (a scene mesh or a particle emitter), bounding data
// for the collision passes, a timer and the script functions the engine calls back.
// Game objects. The object group (go_group.h) owns every object and recycles it; the object owns
// its strings only (scene, description, material, world bound and parent are borrowed, the
// emitter slot is borrowed from the particle pool). Main thread only.
#pragma once

#include "base/T_string.h"
#include "gfx/g_collgeom.h"
#include "gfx/s_modificator.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

#include <lua.hpp>

#include <cstdint>

class CMeshMaterial;
class CScene;
class CSceneMesh;
struct G_particle_desc_s;

#define GO_REMOVE 108 // FrameMove / Setup result: remove the object

enum
{
	GO_FLAG_PHYSICS = 1,   // "ph": the rigid-body step runs
	GO_FLAG_ANIMATION = 2, // "an": the scene mesh's hierarchy is updated
};

enum
{
	GO_KIND_NONE = 0,
	GO_KIND_RAW_MESH = 1,
	GO_KIND_WHOLE_MESH = 2,
	GO_KIND_TEXT = 3,
	GO_KIND_PLANE = 5,
	GO_KIND_PARTICLE = 6,
	GO_KIND_SCENE_MESH = 7
};

// The fields scripts read and write by number (_GO.Get, _GO.Set). One-value fields hold one
// float; the vector fields three (x, y, z) or two (x, y); the others take what their comment says.
enum GO_field_e
{
	GO_FIELD_RADIUS = 0,
	GO_FIELD_BOX_SIZE_X = 1, // y 2, z 3
	GO_FIELD_CENTRE_X = 4,   // the bounding centre; y 5, z 6
	GO_FIELD_BOX_MIN_X = 7,  // y 8, z 9
	GO_FIELD_BOX_MAX_X = 10, // y 11, z 12
	GO_FIELD_BOX_SIZE = 13,
	GO_FIELD_CENTRE = 14,
	GO_FIELD_BOX_MIN = 15,
	GO_FIELD_BOX_MAX = 16,
	GO_FIELD_WRITE_POS = 20,
	GO_FIELD_WRITE_POS_XY = 21,
	GO_FIELD_WRITE_VEL = 22,
	GO_FIELD_WRITE_VEL_XY = 23,
	GO_FIELD_WRITE_ORIENTATION = 24, // set only: yaw, pitch, roll in degrees
	GO_FIELD_READ_POS = 40,
	GO_FIELD_READ_POS_XY = 41,
	GO_FIELD_READ_VEL = 42,
	GO_FIELD_READ_VEL_XY = 43,
	GO_FIELD_READ_ORIENTATION = 44,       // set only: as GO_FIELD_WRITE_ORIENTATION
	GO_FIELD_PLACEMENT = 50,              // set only: a placement (or its matrix) is the base matrix
	GO_FIELD_PLACEMENT_TIMES_BASE = 51,   // set only: base matrix = placement x base matrix
	GO_FIELD_BASE_MATRIX = 58,            // get: the base matrix itself; set: a matrix copied in
	GO_FIELD_BASE_MATRIX_TRANSLATION = 59, // set only: the placement's matrix, then its position
	GO_FIELD_BASE_TRANSLATION = 60,
	GO_FIELD_BASE_TRANSLATION_X = 61, // y 62, z 63
	GO_FIELD_DIRECTION_PLACEMENT = 64,   // set only: GO_SetDirectionPlacement
	GO_FIELD_MATERIAL = 80               // set only: the extended material
};

// What GO_FieldSet takes for a field.
enum GO_field_arg_e
{
	GO_ARG_NONE,      // an unknown field: nothing is read or changed
	GO_ARG_NUMBERS,   // up to three numbers
	GO_ARG_PLACEMENT, // a placement table (struct GO_place_s)
	GO_ARG_MATRIX,    // a matrix
	GO_ARG_MATERIAL   // an extended material (null clears it)
};

struct GO_place_s;

// One value written to a field: the numbers, placement, matrix or material GO_FieldArg names.
struct GO_field_value_s
{
	float v[3] = {0, 0, 0};
	const GO_place_s *place = nullptr;
	const D3DXMATRIX *matrix = nullptr;
	CMeshMaterial *material = nullptr;
};

// Rigid-body state; only the 3x3 part of the orientation is used.
struct GO_physic_state_s
{
	D3DXMATRIX orientation;
	D3DXMATRIX invInertiaWorld;
	D3DXVECTOR3 angVel, angMom, pos, vel, acc, force, torque;
};

// Timed placement: transform flags 1 position, 2 rotation, 4 scale (moving or not neutral).
struct GO_motion_set_s
{
	uint32_t flags;
	TCModificator<D3DXVECTOR3> pos, rot, scale;
	D3DXMATRIX matrix;

	void Reset();
	void RecomputeFlags();
	bool Active() const { return flags != 0; }
};

// Colour motion: the record the mesh renderer draws with in place of the mesh's material.
struct GO_colour_motion_s
{
	uint8_t set;     // a motion was given and has not ended
	uint8_t running; // the record took the mesh material and runs
	uint8_t b, e, n, a;
	D3DMATERIAL9 material; // diffuse = current colour
	TCModificator<D3DXCOLOR> colour;

	// Advances by dt while set and running; writes the current colour.
	void Advance(float dt);
	// Before a draw with `meshMaterial`: takes it once (see the 'b', 'e', 'a' flags), then
	// advances by 0.
	void Take(const D3DMATERIAL9 *meshMaterial);
	// True while the record replaces the mesh's material.
	bool Overrides() const { return set || running || b || e; }
};

// Timer modes: 0 off, 1 once, 2 ticking, 3 ticking for a duration.
struct GO_action_timer_s
{
	int32_t mode;
	float time, remaining, period;
	int32_t count;

	void Setup(float time, float tick, int count);
	// 0 nothing, 1 the time ran out (a once-timer reports at every later advance), 2 a tick.
	int Advance(float dt);
};

// The part of an object a staged object hands over as a block: matrices, physics states and
// physics parameters.
struct GO_object_head_s
{
	D3DXMATRIX world;
	D3DXMATRIX base;
	GO_physic_state_s stateA, stateB;
	GO_physic_state_s *read, *write;
	D3DXMATRIX invBodyInertia;
	float mass, linDamping, angDamping, restitution;
};

class CGameObject : public GO_object_head_s
{
  public:
	CGameObject();
	// Forgets the base matrix handed to scripts (LUA_HANDLE_OBJECT_MATRIX).
	virtual ~CGameObject();

	virtual void InitDefaults();
	virtual void Reset();
	virtual void Release();
	// Builds the object from `staged`: 0 ok, GO_REMOVE failed. `L` receives no calls here.
	virtual int Setup(bool clone, const CGameObject *staged, const D3DXVECTOR3 *pos, const D3DXMATRIX *base);
	// One step: GO_REMOVE asks for removal, else 0. Script functions are called in `L` (none
	// when null).
	virtual int FrameMove(float dt, lua_State *L);
	virtual int SwapPhysicState();
	virtual void AddToRenderLayer(uint32_t *itemNumber);

	// The world matrix from base, mesh, physics, motions, direction mode and parent.
	void UpdateWorldMatrix();
	// The rigid-body step from the read state into the write state.
	void PhysicsStep(float h);
	// Starts the timer from (time, tick, count).
	void TimerSetup(float t, float tick, int count) { timer.Setup(t, tick, count); }

	// The scene and mesh of a scene-mesh object, null when the index is not valid.
	CScene *Scene() const { return sceneHandle ? *sceneHandle : nullptr; }
	CSceneMesh *Mesh() const;

	int32_t active;
	uint32_t id;
	uint32_t tableNum;
	G_CCollGeom bounds; // 37 floats: centre, radius, box min, max, size, corners
	int32_t boundKind;  // 1 sphere, 2 box, 3 mesh, +4 full mesh
	uint32_t categoryMask;
	uint32_t collideKey;
	uint32_t collideWith;
	TCString layerName;
	uint32_t itemNumber;
	uint32_t flags;
	CGameObject *parent;
	G_CCollGeom *worldBound;
	int32_t worldBoundMode;
	TCString worldBoundFunc;
	int32_t removeOnMotionsEnd;
	GO_motion_set_s motion;
	int32_t dirMode;
	D3DXVECTOR3 dirTarget;
	GO_action_timer_s timer;
	int32_t removeOnTimer;
	TCString timerFunc, tickFunc, frameFunc;
	uint32_t shadow;
	CMeshMaterial *materialEx;
	GO_colour_motion_s colour;
	int32_t kind;
	// Kind data: scene mesh.
	CScene **sceneHandle; // the address of the resource's scene pointer (a reload is picked up)
	int32_t meshIndex;
	// Kind data: particle.
	int32_t emitter;
	const G_particle_desc_s *particleDesc;
	D3DXVECTOR3 emitterPos, emitterRot;
	// Kind data: text (carried as given).
	uint32_t textData[29];

	uint32_t generation; // counts the times the object was handed out (Reset)
};

static_assert(sizeof(G_CCollGeom) == 37 * sizeof(float), "bounding data is 37 floats");

// What a write of `field` takes (GO_ARG_NONE for a field that cannot be written).
GO_field_arg_e GO_FieldArg(int field);
// Writes `field` of `o` from `value` (see GO_field_e); an unknown field, a missing placement or a
// missing matrix changes nothing.
void GO_FieldSet(CGameObject *o, int field, const GO_field_value_s &value);
// Reads `field` of `o`: the number of floats written to out (0 to 3), or 0 for an unknown field
// and for GO_FIELD_BASE_MATRIX, whose matrix goes to *matrix (null otherwise).
int GO_FieldGet(CGameObject *o, int field, float out[3], D3DXMATRIX **matrix);

// The collision pair test (o1 first): true on contact, with the contact point and normal. Two
// spheres that meet while closing get the pair impulse and are pushed apart to touching.
bool GO_CollideTest(CGameObject *o1, CGameObject *o2, D3DXVECTOR3 *cp, D3DXVECTOR3 *cn);
// The impulse between two bodies at p1 (o1) and p2 (o2) along n (from o2 towards o1), on both
// write states (the states the next step starts from); bodies without the physics flag count as
// not giving way. False when they do not close along n or the denominator is too small.
bool GO_PairImpulse(CGameObject *o1, CGameObject *o2, const D3DXVECTOR3 &p1, const D3DXVECTOR3 &p2,
                    const D3DXVECTOR3 &n);
// Sphere o1 against the scene mesh of o2, with the static response and push-out on o1's write
// state.
bool GO_SphereMeshTest(CGameObject *o1, CGameObject *o2, D3DXVECTOR3 *cp, D3DXVECTOR3 *cn);

// Calls the global `name` of L with (object, number a, number b) or, for timers, (object, nil,
// x, y, z, 0, 0, 0); the number result (0 when missing or not a number, both logged).
float GO_CallObjectFunc(lua_State *L, const char *name, CGameObject *o, double a, double b, bool timerForm,
                        const char *missingFmt);

// The mesh renderer's material modifier: `record` is a render item's extra (a colour-motion
// record); returns the material to draw with (the record's or `meshMaterial`).
const D3DMATERIAL9 *GO_ColourMotionMaterial(void *record, const D3DMATERIAL9 *meshMaterial);
