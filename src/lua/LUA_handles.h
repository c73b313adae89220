// LUA_handles.h: LUA_CHandleSet, the record of the pointers native functions hand to scripts as
// light userdata (loaded blocks, folder listings, objects, sounds).
// Script host. A script can pass back any light userdata: one handed out by another library,
// one already freed, one of the wrong kind. Every entry that takes a handle checks it here before
// using it; a pointer that is not live, or not of the expected kind, is refused (the caller logs
// and returns its failure value).
// Usage contract:
//   hand out:   LUA_Handles().Add(p, MY_KIND) or AddBlock(p, MY_KIND, bytes); then push p
//   take:       if (!LUA_Handles().Has(p, MY_KIND)) { S_LOG_ERR(...); return failure; }
//   read bytes: LUA_Handles().Bytes(p, n) is true when p is a live block of at least n bytes
//   free:       LUA_Handles().Release(p, MY_KIND) first (false: not ours, do not free), then free p
//   stop lending without freeing (the memory stays): LUA_Handles().Drop(p, MY_KIND)
// Thread-safe (one lock); normally used from the main thread. The let-go step (SetLetGo) runs only
// on the thread that set it, the main thread: a block freed on another thread is only forgotten
// here, and whatever still points at it is not told.
#pragma once

#include "base/T_ptrmap.h"

#include <cstddef>
#include <mutex>
#include <thread>

// Kinds of handles. Libraries add theirs from LUA_HANDLE_USER on, one value per kind.
enum
{
	LUA_HANDLE_BLOCK = 1,   // _Io: a loaded file (bytes)
	LUA_HANDLE_LISTING = 2, // _Io: a folder listing
	LUA_HANDLE_NET_REPLY = 3, // _Net: a reply's bytes (Option 21), live while the request keeps them
	LUA_HANDLE_UD_BLOCK = 4,  // _UD: a script block (bytes: colours, matrices, strings, tables)
	LUA_HANDLE_MATERIAL = 5,  // _Gfx: an extended material (MaterialExCreate)
	LUA_HANDLE_IMAGE = 6,     // _Gfx: a converted image (bytes, StartConvertImgInMemory)
	LUA_HANDLE_TEXTURE = 7,   // a device texture handed to scripts (IDirect3DBaseTexture9)
	LUA_HANDLE_PARTICLE = 8,  // _UD: a particle description (ParticleCreateTab)
	LUA_HANDLE_OBJECT_MATRIX = 9, // _GO: an object's base matrix (bytes), live while the object is
	LUA_HANDLE_USER = 16
};

class LUA_CHandleSet
{
  public:
	// Records `p` as a live handle of `kind`; AddBlock also as `bytes` readable bytes. A pointer
	// recorded again replaces its earlier record (its memory was freed and reused). Null is
	// never recorded (false).
	bool Add(const void *p, int kind);
	bool AddBlock(const void *p, int kind, size_t bytes);
	// True when `p` is live and of `kind`.
	bool Has(const void *p, int kind) const;
	// True when `p` is a live block (recorded with AddBlock) of at least `n` bytes.
	bool Bytes(const void *p, size_t n) const;
	// The byte count of the live block `p` into *bytes; false when p is not a live block.
	bool BlockSize(const void *p, size_t *bytes) const;
	// The kind and byte count (0 when not a block) of the live handle `p`; false when p is not
	// live (nothing written).
	bool Find(const void *p, int *kind, size_t *bytes) const;
	// Forgets `p` when it is live and of `kind` (its byte count, 0 when not a block, into *bytes
	// when given); false (nothing changed) otherwise.
	bool Drop(const void *p, int kind, size_t *bytes = nullptr);
	// As Drop, for a pointer whose memory is about to be freed: a block is let go of first (the
	// let-go step runs, outside the lock, on the main thread).
	bool Release(const void *p, int kind, size_t *bytes = nullptr);
	// Forgets `p` whatever its kind (its memory is going away), giving its kind and byte count as
	// Find does, and lets go of a block as Release does; false when p is not live.
	bool Take(const void *p, int *kind, size_t *bytes);
	// The step that makes everything holding a block (queued draws, materials, objects, names) let
	// go of it before its memory is freed, whichever library made it. Set once, by the library
	// that knows those holders, on the main thread (null: none).
	void SetLetGo(void (*letGo)(const void *block, size_t bytes));
	int Count() const;

  private:
	struct entry_s
	{
		int kind;
		bool block;
		size_t bytes;
	};
	// Runs the let-go step for a block just forgotten (when on the thread that set it).
	void LetGo(const void *p, const entry_s &e) const;

	mutable std::mutex m_lock;
	TCPtrMap<entry_s> m_live;
	void (*m_letGo)(const void *block, size_t bytes) = nullptr;
	std::thread::id m_letGoThread;
};

// The one set shared by every script library of the process.
LUA_CHandleSet &LUA_Handles();
