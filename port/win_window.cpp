// Window classes, windows, their geometry, z-order and painting state.
#include "port/win_window.h"
#include "port/display_backend.h"
#include "port/port_core.h"
#include "port/win_thread.h"

#include <algorithm>
#include <map>
#include <unistd.h>
#include <unordered_set>

namespace port::core {

namespace {

// Holds the process-wide window state and the calls that change it. A typical call takes Mutex(),
// checks the handle with LiveWindow, edits the record and wakes the window owners. Window
// procedures are called with the lock released, because they call back into these functions.
// Painting is driven by a flag: Invalidate sets it, PaintPending finds the window, and BeginPaint
// clears it. Destruction collects a subtree, sends WM_DESTROY while the handles still work, and
// then lets Remove mark the records dead and unlink them.
struct Windows {
    std::vector<std::unique_ptr<WindowClass>> classes;
    // Window records are kept after destruction so that a stale handle stays recognisable.
    std::vector<std::unique_ptr<win::WindowObject>> all;
    // Handles are raw record addresses; membership here is tested before one is dereferenced.
    std::unordered_set<win::WindowObject*> known;
    std::vector<win::WindowObject*> topLevel; // front first
    // Null or a top-level window; child windows are not stored here.
    win::WindowObject* foreground = nullptr;
    // Maps a folded message name to its id; entries stay for the life of the process.
    std::map<std::u16string, win::UINT> registered;
    int screenWidth = 800;
    int screenHeight = 480;
    int cursorCount = 0;
    win::HCURSOR cursor = nullptr;
};

Windows& W() {
    static Windows* w = new Windows;
    return *w;
}

// Folds ASCII letters only, so 'a' (97) becomes 'A' (65); accented letters must match exactly.
char16_t Fold(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// A null string folds to an empty one.
std::u16string Folded(const char16_t* s) {
    std::u16string r;
    for (; s != nullptr && *s != 0; ++s)
        r.push_back(Fold(*s));
    return r;
}

WindowClass* FindClass(const win::WCHAR* name) {
    std::u16string key = Folded(name);
    for (auto& c : W().classes) {
        if (Folded(c->name.c_str()) == key) return c.get();
    }
    return nullptr;
}

// Positions are relative to the parent, so the origin is the sum up the chain. A 30 by 40 child at
// (10, 20) in a top-level window at (100, 50) gives {110, 70, 140, 110}. The caller must pass a
// non-null window.
win::RECT ScreenRect(win::WindowObject* w) {
    win::LONG x = 0, y = 0;
    for (win::WindowObject* p = w; p != nullptr; p = p->parent) {
        x += p->x;
        y += p->y;
    }
    return {x, y, x + w->width, y + w->height};
}

// A window's own visible flag is not enough: one hidden or dead ancestor hides it too.
bool ShownOnScreen(win::WindowObject* w) {
    for (; w != nullptr; w = w->parent) {
        if (!w->alive || !w->visible) return false;
    }
    return true;
}

// Keeps a single bounding box, not a region: {0, 0, 10, 10} joined with {50, 50, 60, 60} becomes
// {0, 0, 60, 60}. A null rect means the whole window.
void Invalidate(win::WindowObject* w, const win::RECT* rect, bool erase) {
    win::RECT r = rect != nullptr ? *rect : win::RECT{0, 0, w->width, w->height};
    if (w->invalid) {
        w->invalidRect.left = std::min(w->invalidRect.left, r.left);
        w->invalidRect.top = std::min(w->invalidRect.top, r.top);
        w->invalidRect.right = std::max(w->invalidRect.right, r.right);
        w->invalidRect.bottom = std::max(w->invalidRect.bottom, r.bottom);
    } else {
        w->invalidRect = r;
    }
    w->invalid = true;
    // Once asked for, an erase stays pending even if later calls do not want one.
    w->erase = w->erase || erase;
}

// Descendants carry their own invalid flags, so marking the parent alone would leave them
// unpainted.
void InvalidateTree(win::WindowObject* w) {
    Invalidate(w, nullptr, true);
    for (win::WindowObject* c : w->children)
        InvalidateTree(c);
}

// Takes the window out of its z-order list but leaves its parent pointer as it was. Unlinking
// twice does no harm.
void Unlink(win::WindowObject* w) {
    auto& siblings = w->parent != nullptr ? w->parent->children : W().topLevel;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
}

void PickForeground() {
    Windows& s = W();
    // A live foreground window is kept even when hidden, so a caller that hides it must clear the
    // field first.
    if (s.foreground != nullptr && s.foreground->alive) return;
    s.foreground = nullptr;
    for (win::WindowObject* t : s.topLevel) {
        if (t->visible) {
            s.foreground = t;
            return;
        }
    }
}

// Marks a window and its descendants dead (lock held); collects them, parents first.
void Bury(win::WindowObject* w, std::vector<win::WindowObject*>* out) {
    // This step only collects. The alive flag is cleared later, in Remove, so that handles still
    // work inside WM_DESTROY handlers.
    out->push_back(w);
    for (win::WindowObject* c : w->children)
        Bury(c, out);
}

// Works in two passes: with the whole list marked dead first, the second pass can tell the root of
// a dead subtree by its missing or living parent. It sends no messages.
void Remove(const std::vector<win::WindowObject*>& dead) {
    for (win::WindowObject* w : dead) {
        // A window can be listed twice, or may have been destroyed by a WM_DESTROY handler in the
        // meantime.
        if (!w->alive) continue;
        w->alive = false;
        KillWindowTimers(w);
        // Queued messages must go too, or the thread would later be handed one for a dead window.
        if (w->owner != nullptr) PurgeWindowMessages(w->owner, w);
    }
    for (win::WindowObject* w : dead) {
        // Windows below a dead parent stay in its list, which is no longer reachable from the live
        // tree.
        if (w->parent == nullptr || w->parent->alive) Unlink(w);
        if (w->parent != nullptr && w->parent->alive) Invalidate(w->parent, nullptr, true);
    }
    // Must follow the unlinking, because the search through topLevel tests visibility but not
    // whether a window is alive.
    PickForeground();
    WakeWindowOwners();
}

} // namespace

// The order of the tests matters: an arbitrary value, such as HWND_BROADCAST, must fail the set
// lookup before anything reads through it. Call with the lock held.
win::WindowObject* LiveWindow(win::HWND hwnd) {
    if (hwnd == nullptr || W().known.count(hwnd) == 0 || !hwnd->alive) return nullptr;
    return hwnd;
}

// A window counts as its own descendant, so a filter naming a window also matches that window.
bool IsDescendant(win::HWND child, win::HWND ancestor) {
    for (win::WindowObject* p = child; p != nullptr; p = p->parent) {
        if (p == ancestor) return true;
    }
    return false;
}

// Returns the first match in creation order and leaves its flag set, so the same window comes back
// until BeginPaint or ValidateRect clears it.
win::WindowObject* PaintPending(ThreadRec* self, win::HWND filter) {
    for (auto& w : W().all) {
        if (w->alive && w->owner == self && w->invalid && ShownOnScreen(w.get()) &&
            (filter == nullptr || IsDescendant(w.get(), filter))) {
            return w.get();
        }
    }
    return nullptr;
}

// Descendants are buried with their parents even when another thread owns them. No WM_DESTROY is
// sent on this path.
void KillThreadWindows(ThreadRec* rec) {
    std::vector<win::WindowObject*> dead;
    for (auto& w : W().all) {
        if (w->alive && w->owner == rec) Bury(w.get(), &dead);
    }
    Remove(dead);
}

WindowGeometry GetGeometry(win::HWND hwnd) {
    WindowGeometry g;
    Windows& s = W();
    // A null handle stands for the whole screen.
    if (hwnd == nullptr) {
        g.visible = true;
        g.screen = {0, 0, s.screenWidth, s.screenHeight};
        return g;
    }
    win::WindowObject* w = LiveWindow(hwnd);
    // A dead or unknown handle yields the default geometry.
    if (w == nullptr) return g;
    g.visible = ShownOnScreen(w);
    g.screen = ScreenRect(w);
    // On the head unit a window never paints over its children.
    for (win::WindowObject* c : w->children) {
        if (c->visible) g.children.push_back(ScreenRect(c));
    }
    return g;
}

void ScreenSize(int* width, int* height) {
    *width = W().screenWidth;
    *height = W().screenHeight;
}

void SetScreenSize(int width, int height) {
    W().screenWidth = width;
    W().screenHeight = height;
}

} // namespace port::core

namespace port {

// Finds the frontmost visible top-level window holding the point, then descends into its children
// as far as they contain it. Null when the point hits no window.
win::HWND WindowAtPoint(int x, int y) {
    using namespace core;
    Lock lk(Mutex());
    auto inside = [&](win::WindowObject* w) {
        win::RECT r = ScreenRect(w);
        // Right and bottom edges are exclusive, so of two windows that touch only one claims the
        // shared edge.
        return w->alive && w->visible && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    for (win::WindowObject* t : W().topLevel) {
        if (!inside(t)) continue;
        win::WindowObject* hit = t;
        for (bool deeper = true; deeper;) {
            deeper = false;
            // Children are stored bottom first, so the search runs backwards to meet the frontmost
            // one first.
            for (auto it = hit->children.rbegin(); it != hit->children.rend(); ++it) {
                if (inside(*it)) {
                    // The iterator belongs to the previous window's list, so the loop must be left
                    // as soon as hit changes.
                    hit = *it;
                    deeper = true;
                    break;
                }
            }
        }
        return hit;
    }
    return nullptr;
}

} // namespace port

namespace win {

using namespace port::core;

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
    Lock lk(Mutex());
    // A name that is already registered, compared without regard to ASCII case, is refused.
    if (FindClass(wc->lpszClassName) != nullptr) return 0;
    auto c = std::make_unique<WindowClass>();
    c->name = wc->lpszClassName;
    c->proc = wc->lpfnWndProc;
    c->brush = wc->hbrBackground;
    c->style = wc->style;
    W().classes.push_back(std::move(c));
    // Class records are not removed, so the count only grows and atoms are not reused: the first
    // class gets 0xC001.
    return static_cast<ATOM>(0xC000 + W().classes.size());
}

BOOL UnregisterClassW(const WCHAR* className, HINSTANCE) {
    Lock lk(Mutex());
    WindowClass* c = FindClass(className);
    if (c == nullptr) return 0;
    for (auto& w : W().all) {
        // A class stays registered while any live window uses it.
        if (w->alive && w->cls == c) return 0;
    }
    c->name.clear(); // the record stays: dead windows still point at it
    return 1;
}

// Works in two locked steps with WM_CREATE between them. The record is linked first, so the
// procedure can use its own handle, and the window becomes visible only afterwards. Null comes
// back for an unknown class, a dead parent, a refusal, or a window destroyed during its own
// WM_CREATE.
HWND CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
    WindowObject* w;
    WNDPROC proc;
    {
        Lock lk(Mutex());
        WindowClass* cls = FindClass(className);
        if (cls == nullptr) return nullptr;
        WindowObject* p = nullptr;
        if (parent != nullptr) {
            p = LiveWindow(parent);
            if (p == nullptr) return nullptr;
        }
        Windows& s = W();
        auto owned = std::make_unique<WindowObject>();
        w = owned.get();
        w->cls = cls;
        w->title = title != nullptr ? title : u"";
        w->owner = Self();
        w->owner->gui = true;
        // Without WS_CHILD the window is top-level, though the given parent must still be alive
        // and is still passed on in CREATESTRUCTW.
        w->parent = (style & WS_CHILD) != 0 ? p : nullptr;
        // A default x overrides y as well, and a default width overrides height; a child then
        // takes its parent's size.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) {
            width = w->parent != nullptr ? w->parent->width : s.screenWidth;
            height = w->parent != nullptr ? w->parent->height : s.screenHeight;
        }
        w->x = x;
        w->y = y;
        w->width = std::max(width, 0);
        w->height = std::max(height, 0);
        w->style = style;
        w->exStyle = exStyle;
        // Copied to a local because the call below happens after the lock is gone.
        w->proc = proc = cls->proc;
        s.known.insert(w);
        s.all.push_back(std::move(owned));
        if (w->parent != nullptr) {
            w->parent->children.push_back(w);
        } else {
            // New top-level windows start at the front, while new children go to the end of their
            // list, which is also the front.
            s.topLevel.insert(s.topLevel.begin(), w);
        }
    }
    CREATESTRUCTW cs{
        param, instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        title, className, exStyle};
    if (proc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    Lock lk(Mutex());
    // The WM_CREATE handler may have destroyed the window. The record itself is still readable,
    // since dead records are kept.
    if (!w->alive) return nullptr;
    if ((style & WS_VISIBLE) != 0) {
        // Set only now, so that no paint is due before WM_CREATE has been handled.
        w->visible = true;
        Invalidate(w, nullptr, true);
        if (w->parent == nullptr) W().foreground = w;
        WakeWindowOwners();
    }
    return w;
}

BOOL DestroyWindow(HWND hwnd) {
    std::vector<WindowObject*> dead;
    {
        Lock lk(Mutex());
        WindowObject* w = LiveWindow(hwnd);
        if (w == nullptr) return 0;
        Bury(w, &dead);
    }
    // WM_DESTROY goes to each window, parent first, while they still exist; only the owner
    // thread may run a window procedure.
    for (WindowObject* d : dead) {
        Lock lk(Mutex());
        // Checked afresh for each window, because an earlier handler may have destroyed this one.
        if (LiveWindow(d) == nullptr || d->owner != SelfIfAny()) continue;
        WNDPROC proc = d->proc;
        // The handler may call functions that take the lock.
        lk.unlock();
        proc(d, WM_DESTROY, 0, 0);
    }
    Lock lk(Mutex());
    Remove(dead);
    return 1;
}

BOOL IsWindow(HWND hwnd) {
    Lock lk(Mutex());
    return LiveWindow(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    return w != nullptr && ShownOnScreen(w);
}

HWND GetParent(HWND hwnd) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    return w != nullptr ? w->parent : nullptr;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_ERASEBKGND:
        EraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
        // Non-zero reports the background as erased, which makes BeginPaint set fErase to 0.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty paint clears the invalid flag; otherwise PaintPending would keep returning
        // this window.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

// The same name yields the same id in every thread, ignoring ASCII case. Ids count up from 0xC000,
// so the third name gets 0xC002.
UINT RegisterWindowMessageW(const WCHAR* name) {
    if (name == nullptr || *name == 0) return 0;
    Lock lk(Mutex());
    auto& reg = W().registered;
    std::u16string key = Folded(name);
    auto it = reg.find(key);
    if (it != reg.end()) return it->second;
    UINT id = 0xC000 + static_cast<UINT>(reg.size());
    reg.emplace(key, id);
    return id;
}

// Searches top-level windows from the front. A null argument matches anything; the class ignores
// ASCII case, but the title must match exactly.
HWND FindWindowW(const WCHAR* className, const WCHAR* title) {
    Lock lk(Mutex());
    std::u16string cls = Folded(className);
    for (WindowObject* t : W().topLevel) {
        if (className != nullptr && Folded(t->cls->name.c_str()) != cls) continue;
        if (title != nullptr && t->title != title) continue;
        return t;
    }
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    std::vector<WindowObject*> list;
    {
        Lock lk(Mutex());
        // Works on a copy, because the callback runs unlocked and may create, destroy or reorder
        // windows.
        list = W().topLevel;
    }
    for (WindowObject* w : list) {
        // A window destroyed since the copy was made is skipped; a zero from the callback ends the
        // walk.
        if (IsWindow(w) && !proc(w, lParam)) break;
    }
    return 1;
}

HWND GetForegroundWindow() {
    Lock lk(Mutex());
    PickForeground();
    return W().foreground;
}

BOOL SetForegroundWindow(HWND hwnd) {
    // Records have even addresses, so clearing the bit leaves a real handle unchanged.
    hwnd = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(hwnd) & ~uintptr_t(1));
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    // Activating a child activates the top-level window that holds it.
    while (w != nullptr && w->parent != nullptr)
        w = w->parent;
    if (w == nullptr) return 0;
    Windows& s = W();
    WindowObject* old = s.foreground != nullptr && s.foreground->alive ? s.foreground : nullptr;
    Unlink(w);
    s.topLevel.insert(s.topLevel.begin(), w);
    s.foreground = w;
    lk.unlock();
    // A window already in the foreground is still raised, but gets no activation messages.
    if (old != w) {
        // Posted, not sent: the caller may be any thread, and nothing waits for the answer.
        if (old != nullptr) PostMessageW(old, WM_ACTIVATE, WA_INACTIVE, 0);
        PostMessageW(w, WM_ACTIVATE, WA_ACTIVE, 0);
    }
    return 1;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr) return 0;
    if (processId != nullptr) *processId = static_cast<DWORD>(getpid());
    return w->owner->id;
}

BOOL ShowWindow(HWND hwnd, int command) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr) return 0;
    bool was = w->visible;
    bool show = command != SW_HIDE && command != SW_MINIMIZE;
    // Minimizing is treated as hiding.
    w->visible = show;
    if (show && !was) {
        InvalidateTree(w);
        // Showing a window takes the foreground only when nobody holds it.
        if (w->parent == nullptr && command != SW_SHOWNA && W().foreground == nullptr) {
            W().foreground = w;
        }
    }
    if (!show && was) {
        // The area the child covered now belongs to the parent, which must repaint it.
        if (w->parent != nullptr) Invalidate(w->parent, nullptr, true);
        if (W().foreground == w) {
            // Cleared first, because PickForeground would keep a live window even though it is now
            // hidden.
            W().foreground = nullptr;
            PickForeground();
        }
    }
    WakeWindowOwners();
    // Reports whether the window was visible before the call, not success.
    return was ? 1 : 0;
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr) return 0;
    if ((flags & SWP_NOMOVE) == 0) {
        w->x = x;
        w->y = y;
    }
    if ((flags & SWP_NOSIZE) == 0) {
        w->width = std::max(width, 0);
        w->height = std::max(height, 0);
    }
    if ((flags & SWP_NOZORDER) == 0) {
        auto& siblings = w->parent != nullptr ? w->parent->children : W().topLevel;
        bool front = after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST;
        if (front || after == HWND_BOTTOM) {
            Unlink(w);
            // topLevel lists front first; children list bottom first.
            bool atBegin = (w->parent == nullptr) == front;
            // The two lists run in opposite directions. Bringing a child to the front compares
            // false with true and inserts at the end; a top-level window compares true with true
            // and goes to the beginning.
            siblings.insert(atBegin ? siblings.begin() : siblings.end(), w);
        }
    }
    if ((flags & SWP_SHOWWINDOW) != 0) w->visible = true;
    if ((flags & SWP_HIDEWINDOW) != 0) w->visible = false;
    // 0x3 is SWP_NOSIZE and SWP_NOMOVE together: a repaint is needed unless both are set. The
    // parent is included because a move or shrink uncovers part of it.
    if ((flags & SWP_NOREDRAW) == 0 && (flags & (SWP_NOMOVE | SWP_NOSIZE)) != 0x3) {
        InvalidateTree(w);
        if (w->parent != nullptr) Invalidate(w->parent, nullptr, true);
    }
    WakeWindowOwners();
    return 1;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr || rect == nullptr) return 0;
    *rect = ScreenRect(w);
    return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr || rect == nullptr) return 0;
    *rect = {0, 0, w->width, w->height};
    return 1;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr || pt == nullptr) return 0;
    // Goes through the screen origin: (5, 5) in a window at (110, 70) becomes (115, 75).
    // ScreenToClient subtracts the same origin.
    RECT r = ScreenRect(w);
    pt->x += r.left;
    pt->y += r.top;
    return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr || pt == nullptr) return 0;
    RECT r = ScreenRect(w);
    pt->x -= r.left;
    pt->y -= r.top;
    return 1;
}

int GetSystemMetrics(int index) {
    Lock lk(Mutex());
    if (index == SM_CXSCREEN) return W().screenWidth;
    if (index == SM_CYSCREEN) return W().screenHeight;
    return 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr) return 0;
    switch (index) {
    case GWLP_USERDATA:
        return w->userData;
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr) return 0;
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        // Zero is ignored, so the window keeps a procedure that can be called.
        if (value != 0) w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(w->style);
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        break;
    default:
        break;
    }
    return old;
}

int GetWindowTextW(HWND hwnd, WCHAR* text, int max) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr || text == nullptr || max <= 0) return 0;
    // max counts the terminator: a title of 5 characters with max 4 copies 3, adds the zero and
    // returns 3.
    int n = std::min(static_cast<int>(w->title.size()), max - 1);
    std::copy_n(w->title.begin(), n, text);
    text[n] = 0;
    return n;
}

BOOL SetWindowTextW(HWND hwnd, const WCHAR* text) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr) return 0;
    w->title = text != nullptr ? text : u"";
    return 1;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    Lock lk(Mutex());
    // A null handle marks every live window whole, and rect is not used.
    if (hwnd == nullptr) {
        for (auto& w : W().all) {
            if (w->alive) Invalidate(w.get(), nullptr, erase != 0);
        }
    } else {
        WindowObject* w = LiveWindow(hwnd);
        if (w == nullptr) return 0;
        Invalidate(w, rect, erase != 0);
    }
    WakeWindowOwners();
    return 1;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
    Lock lk(Mutex());
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr) return 0;
    w->invalid = false;
    w->erase = false;
    return 1;
}

// Paints at once instead of waiting for the queue to run empty. A window that is hidden or has
// nothing invalid counts as success without a message.
BOOL UpdateWindow(HWND hwnd) {
    {
        Lock lk(Mutex());
        WindowObject* w = LiveWindow(hwnd);
        if (w == nullptr) return 0;
        if (!w->invalid || !ShownOnScreen(w)) return 1;
    }
    // Sent after the lock is released, since handling WM_PAINT leads to BeginPaint, which takes
    // it.
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    bool erase;
    RECT rect;
    {
        Lock lk(Mutex());
        WindowObject* w = LiveWindow(hwnd);
        if (w == nullptr || ps == nullptr) return nullptr;
        erase = w->erase;
        rect = w->invalid ? w->invalidRect : RECT{0, 0, 0, 0};
        // Cleared before any drawing, so an invalidation made while painting survives and brings
        // another WM_PAINT.
        w->invalid = false;
        w->erase = false;
    }
    HDC hdc = GetDC(hwnd);
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    ps->rcPaint = rect;
    if (erase)
        ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (ps == nullptr) return 0;
    ReleaseDC(hwnd, ps->hdc);
    return 1;
}

HCURSOR LoadCursorW(HINSTANCE, const WCHAR* name) {
    // The name pointer itself serves as the handle, so nothing is allocated or needs freeing.
    return const_cast<WCHAR*>(name);
}

HCURSOR SetCursor(HCURSOR cursor) {
    Lock lk(Mutex());
    HCURSOR old = W().cursor;
    W().cursor = cursor;
    return old;
}

int ShowCursor(BOOL show) {
    Lock lk(Mutex());
    // Returns the count after the change: from 0, hiding gives -1 and showing again gives 0.
    return W().cursorCount += show ? 1 : -1;
}

// Headless there is nothing to keep awake; the SDL window holds the screen saver off.
void SystemIdleTimerReset() {
    port::display::NoteKeepAwake();
}

} // namespace win
