// The part of FluidSynth's C interface that the MIDI player uses, for the browser build:
// the synthesizer is FluidSynth compiled to its own WebAssembly module, loaded by the page
// beside the game, and these functions forward to it (FluidBridge.cpp). Handles are the
// other module's addresses; the game never dereferences them.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;

enum { FLUID_OK = 0, FLUID_FAILED = -1 };
enum fluid_player_status {
  FLUID_PLAYER_READY,
  FLUID_PLAYER_PLAYING,
  FLUID_PLAYER_STOPPING,
  FLUID_PLAYER_DONE
};

fluid_settings_t* new_fluid_settings(void);
void delete_fluid_settings(fluid_settings_t* settings);
int fluid_settings_setnum(fluid_settings_t* settings, const char* name, double value);
int fluid_settings_setstr(fluid_settings_t* settings, const char* name, const char* value);

fluid_synth_t* new_fluid_synth(fluid_settings_t* settings);
void delete_fluid_synth(fluid_synth_t* synth);
// Loads the sound font at `filename` of the game's file system; its id or FLUID_FAILED.
int fluid_synth_sfload(fluid_synth_t* synth, const char* filename, int reset_presets);
int fluid_synth_write_float(fluid_synth_t* synth, int len, void* lout, int loff, int lincr,
                            void* rout, int roff, int rincr);

fluid_player_t* new_fluid_player(fluid_synth_t* synth);
void delete_fluid_player(fluid_player_t* player);
int fluid_player_add_mem(fluid_player_t* player, const void* buffer, size_t len);
int fluid_player_play(fluid_player_t* player);
int fluid_player_stop(fluid_player_t* player);
int fluid_player_seek(fluid_player_t* player, int ticks);
int fluid_player_get_status(fluid_player_t* player);
int fluid_player_get_current_tick(fluid_player_t* player);

#ifdef __cplusplus
}
#endif
