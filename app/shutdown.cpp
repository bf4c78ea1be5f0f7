#include "app/shutdown.h"
#include "guidance/voice/prompt_player.h"
#include "hmi/picture_thread.h"
#include "hmi/query_history.h"
#include "hmi/screens/menus/help/help_resource.h"
#include "hmi/screens/menus/tools/engineering_screen.h"
#include "hmi/screens/menus/places/address_book_file.h"
#include "locate/gps/demo_drive.h"

#include "platform/cusdll.h"
#include "app/cuslib.h"
#include "app/engine_memory.h"
#include "guidance/guidance_context.h"
#include "search/search_worker.h"
#include "render3d/render3d_setup.h"
#include "render/view/map_view.h"
#include "hmi/resource_file.h"
#include "hmi/button_cache.h"
#include "hmi/gesture.h"
#include "hmi/picture_symbols.h"
#include "mapdb/map_instance.h"
#include "core/navcontext.h"
#include "platform/osadapt.h"
#include "core/mainsettings.h"
#include "app/tracks.h"
#include "params/saveparams.h"
#include "guidance/voice_output.h"
#include "hmi/map_view_control.h"
#include "locate/engine/pos_math.h"
#include "locate/gps/nmea_receiver.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_store.h"
#include "services/net_library.h"

void SystemShutdown() {
    NavContext* nav = NavContextRecord();
    // A transfer under way keeps the download thread in the network library until its time-out,
    // and the waits below for the other threads would wait that out too: it is stopped first.
    NetStopDownload();
    // A save put off while a sound played would never come now: the route planned as its
    // prompt began, the settings of a program left during a prompt.
    WriteDeferredSaves();
    SaveChangedTracks(); // before the settings that hold the track being recorded go
    FreeButtonBackgroundCache();
    // A program left on a help page still maps the help file.
    UnloadHelpResource();
    EngineeringShutdown();
    CloseQueryHistoryAtExit();
    StopSearchWorker();
    DestroyGestureRecogniser();
    ClosePictureSymbolFile();
    StopScreenTimer(10);
    // The decoding thread writes into the picture buffer: it ends before the buffers go.
    StopPictureThread();
    ClosePictureEvents();
    FreeBitmapBuffers();
    CloseVoicePackage();
    FreeMapDatabase();
    StopVoiceOutput();
    Shutdown3D();
    AddrBookShutdown();
    EndDemoDriveThread(); // it writes into the engine parameters freed below
    CloseGpsPort();
    // The receiver's fix and status word go with the engine memory and settings below: a
    // program started again in this process attaches its own.
    g_GpsFixPtr = nullptr;
    g_GpsStatusPtr = nullptr;
    ClosePositioningLogs(nav->positioning); // before the engine memory goes
    FreeGuidanceContext(nav);
    MapViewExit();
    FreeRoutePlan(nav);
    FreePlannedRoute(nav);
    FreeMapDatabase();
    ReleaseEngineMemory();
    if (g_CusDll.CusDLL_ExitNavi != nullptr) g_CusDll.CusDLL_ExitNavi(0);
    if (nav->mapInstance != nullptr) g_EngineFree(nav->mapInstance);
    nav->mapInstance = nullptr;
    if (g_MainSettings != nullptr) g_EngineFree(g_MainSettings);
    g_MainSettings = nullptr;
    nav->settings = nullptr;
    ReleaseCustomerLibrary();
    // A host may start and stop the program many times: it keeps no file of the card open.
    CloseResourceFiles();
}
