# fire_layers.cmake: fails the build when a lower layer includes a header of a higher one.
# Run as a script (cmake -DFIRE_SOURCE_DIR=... -P fire_layers.cmake) before any library builds.
# Each checked folder may include only the folders listed for it (its own layer and the layers
# below it, as CMakeLists.txt links them). The subsystems stand in one line above the settings:
# gfx < snd < input < gui < objects < app (the shell); each may include its own folder and every
# one below it. The linker checks the same order for calls (CMakeLists.txt).
set(foundation base sys platform/win32)
set(allowed_src/base ${foundation})
set(allowed_src/sys ${foundation})
set(allowed_src/platform/win32 ${foundation})
set(allowed_src/platform/d3d9 ${foundation} platform/d3d9)
set(allowed_src/platform/d3dx ${foundation} platform/d3d9 platform/d3dx)
set(allowed_src/platform/dxut ${foundation} platform/d3d9 platform/d3dx platform/dxut)
set(allowed_src/platform/dsound ${foundation} platform/d3d9 platform/dsound)
set(allowed_src/platform/dinput ${foundation} platform/d3d9 platform/d3dx platform/dinput)
set(allowed_src/lua ${foundation} lua)
set(allowed_src/net ${foundation} lua net)
set(allowed_src/settings ${foundation} platform/d3d9 platform/d3dx platform/dxut settings)
set(below_gfx ${foundation} platform/d3d9 platform/d3dx platform/dxut lua net settings)
set(allowed_src/gfx ${below_gfx} gfx)
set(allowed_src/snd ${allowed_src/gfx} platform/dsound snd)
set(allowed_src/input ${allowed_src/snd} platform/dinput input)
set(allowed_src/gui ${allowed_src/input} gui)
set(allowed_src/objects ${allowed_src/gui} objects)
set(allowed_app ${allowed_src/objects} app)
# Single files allowed one header above their layer, with the reason.
#   s_random.h: the D3DX vector types are plain structs; no code of the D3DX library is linked.
set(exceptions "src/sys/s_random.h>platform/d3dx/d3dx9math.h")

set(checked src/base src/sys src/platform/win32 src/platform/d3d9 src/platform/d3dx src/platform/dxut
	src/platform/dsound src/platform/dinput src/lua src/net src/settings src/gfx src/snd src/input src/gui
	src/objects app)
set(errors "")
foreach(dir ${checked})
	file(GLOB files ${FIRE_SOURCE_DIR}/${dir}/*.h ${FIRE_SOURCE_DIR}/${dir}/*.cpp ${FIRE_SOURCE_DIR}/${dir}/*.c)
	foreach(file ${files})
		file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
		file(RELATIVE_PATH rel ${FIRE_SOURCE_DIR} ${file})
		foreach(line ${lines})
			string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
			get_filename_component(folder ${header} DIRECTORY)
			list(FIND allowed_${dir} ${folder} at)
			list(FIND exceptions "${rel}>${header}" excepted)
			if(at EQUAL -1 AND excepted EQUAL -1)
				string(APPEND errors "  ${rel}: #include \"${header}\" (${dir} may include: ${allowed_${dir}})\n")
			endif()
		endforeach()
	endforeach()
endforeach()
if(errors)
	message(FATAL_ERROR "Layer check: a lower layer includes a higher one:\n${errors}")
endif()
