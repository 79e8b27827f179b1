/*
 * Turns SDL events into the state that game code reads from Input and the pointer, key and text
 * events that the UI receives. handleEvent decodes an event and records key, stick and pad states
 * in this object's fields; publishAxes then merges those into one pair of axes and one engine
 * button. Pointers take a second path: one at a time holds the primary role in Input, while the
 * UI, if there is one, is told of the others too. While the UI wants the keyboard, key presses go
 * to it and leave the fields alone.
 */
#include "platform/input/SdlInput.h"

#include <cmath>

namespace vl {

namespace {
float deadZone(float v, float dz) {
    float a = std::fabs(v);
    if (a < dz) return 0;
    float s = (a - dz) / (1.0f - dz); // rescale so the edge of the zone is 0
    return std::copysign(s > 1 ? 1 : s, v);
}
// Sint16 reaches one step further down than up, so each side has its own divisor and both ends
// land exactly on -1 and 1.
float axisValue(Sint16 v) { return v < 0 ? float(v) / 32768.0f : float(v) / 32767.0f; }
} // namespace

SdlInput::SdlInput(Input& input, UIEventSink* ui) : input_(input), ui_(ui) {}

SdlInput::~SdlInput() {
    // Slots may be empty, since pads come and go while the program runs.
    for (SDL_GameController*& c : pads_) {
        if (c) SDL_GameControllerClose(c);
        c = nullptr;
    }
}

void SdlInput::publishAxes() {
    // A key and its d-pad twin held together count once, so the result stays within -1..1.
    // Opposite directions cancel to 0, which reads the same as nothing held and lets the stick
    // answer below.
    float kh = float((right_ || padRight_) - (left_ || padLeft_));
    float kv = float((up_ || padUp_) - (down_ || padDown_));
    // The keyboard (and d-pad) answers when held, else the left stick.
    float h = kh != 0 ? kh : stickX_;
    // Each axis chooses its source alone: with D held and the stick pushed up, h comes from the
    // key and v from the stick.
    float v = kv != 0 ? kv : stickY_;
    input_.setRawAxes(h, v);
    input_.setEngineButton(space_ || shift_ || padA_);
}

// Held keys are stored as states and published together at the end, whereas submit and cancel are
// passed on as presses, so their releases do nothing here.
void SdlInput::key(SDL_Keycode k, bool down) {
    switch (k) {
    case SDLK_a:
    case SDLK_LEFT:
        left_ = down;
        break;
    case SDLK_d:
    case SDLK_RIGHT:
        right_ = down;
        break;
    case SDLK_w:
    case SDLK_UP:
        up_ = down;
        break;
    case SDLK_s:
    case SDLK_DOWN:
        down_ = down;
        break;
    case SDLK_SPACE:
        space_ = down;
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (down) input_.pressSubmit();
        break;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        if (down) input_.pressCancel();
        break;
    case SDLK_LSHIFT:
        shift_ = down;
        break;
    default:
        // An unmapped key has changed no state, so there is nothing to publish.
        return;
    }
    publishAxes();
}

// The matching key-up and button-up events may never arrive once the window has lost focus, so all
// held state is dropped here; otherwise a direction would stay pressed.
void SdlInput::releaseAll() {
    left_ = right_ = up_ = down_ = space_ = shift_ = padA_ = false;
    padLeft_ = padRight_ = padUp_ = padDown_ = false;
    stickX_ = stickY_ = 0;
    publishAxes();
    if (primaryHeld_) {
        primaryHeld_ = false;
        // Input sees a release at the last known position, as no event supplies one. The UI is
        // told to cancel instead, so that letting go does not act as a click.
        input_.pointerRelease(input_.pointerPosition());
    }
    if (ui_) ui_->cancelPointers();
}

void SdlInput::pointerDown(std::int64_t id, Vec2 p, bool primaryCandidate) {
    // The first pointer down keeps the primary role until its own release. A second finger
    // meanwhile reaches only the UI, and does not inherit the role when the first one lifts.
    if (primaryCandidate && !primaryHeld_) {
        primaryHeld_ = true;
        primary_ = id;
        input_.pointerPress(p);
    }
    if (ui_) ui_->pointerDown(id, p);
}

void SdlInput::pointerMove(std::int64_t id, Vec2 p) {
    if (primaryHeld_ && id == primary_) input_.pointerMove(p);
    if (ui_) ui_->pointerMove(id, p);
}

void SdlInput::pointerUp(std::int64_t id, Vec2 p) {
    // The id is compared as well as the flag, because primary_ keeps its old value after a
    // release.
    if (primaryHeld_ && id == primary_) {
        primaryHeld_ = false;
        input_.pointerRelease(p);
    }
    if (ui_) ui_->pointerUp(id, p);
}

void SdlInput::handleEvent(const SDL_Event& e, int screenW, int screenH) {
    ScreenMetrics m;
    // Equal window and pixel sizes stand for a display with one pixel per point.
    m.windowW = m.pixelW = screenW;
    m.windowH = m.pixelH = screenH;
    handleEvent(e, m);
}

void SdlInput::handleEvent(const SDL_Event& e, const ScreenMetrics& m) {
    // Read once, before the event is passed on, so an edit key that makes the field give up the
    // keyboard is still handled as typing.
    const bool typing = ui_ && ui_->wantsKeyboard();
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const SDL_Keycode k = e.key.keysym.sym;
        // Only presses are diverted. A release still reaches key(), so a direction held since
        // before the field took the keyboard is let go properly. Auto-repeats pass too, which lets
        // a held Backspace go on deleting.
        if (down && typing) {
            switch (k) {
            case SDLK_BACKSPACE:
                ui_->editKey(EditKey::Backspace);
                break;
            case SDLK_DELETE:
                ui_->editKey(EditKey::Delete);
                break;
            case SDLK_LEFT:
                ui_->editKey(EditKey::Left);
                break;
            case SDLK_RIGHT:
                ui_->editKey(EditKey::Right);
                break;
            case SDLK_HOME:
                ui_->editKey(EditKey::Home);
                break;
            case SDLK_END:
                ui_->editKey(EditKey::End);
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                ui_->editKey(EditKey::Enter);
                input_.pressSubmit(); // a name typed and Enter: play
                break;
            case SDLK_ESCAPE:
                ui_->editKey(EditKey::Escape);
                break;
            default:
                break;
            }
            break; // a key pressed while typing never steers
        }
        // Outside text fields auto-repeat is dropped, so holding Enter or Escape gives one press
        // instead of a stream of them.
        if (down && e.key.repeat) break;
        key(k, down);
        break;
    }
    case SDL_TEXTINPUT:
        if (typing) ui_->textInput(e.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Touches arrive as finger events as well; taking their mouse copies too would press
        // twice.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        {
            Vec2 p{float(e.button.x) * m.scaleX(), float(e.button.y) * m.scaleY()};
            if (e.type == SDL_MOUSEBUTTONDOWN)
                pointerDown(UIEventSink::MOUSE_POINTER, p, true);
            else
                pointerUp(UIEventSink::MOUSE_POINTER, p);
        }
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        {
            Vec2 p{float(e.motion.x) * m.scaleX(), float(e.motion.y) * m.scaleY()};
            // Without a primary pointer the mouse still updates the position. While a finger holds
            // the role, mouse motion must not drag that pointer along; when the mouse holds it,
            // pointerMove does the update.
            if (!primaryHeld_) input_.pointerMove(p); // hover position
            pointerMove(UIEventSink::MOUSE_POINTER, p);
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        // SDL gives finger positions as fractions of the window: x 0.5 on a drawable 1280 pixels
        // wide becomes 640.
        Vec2 p{e.tfinger.x * float(m.pixelW), e.tfinger.y * float(m.pixelH)};
        // Finger ids are small non-negative numbers; keep them apart from the mouse.
        const std::int64_t id = static_cast<std::int64_t>(e.tfinger.fingerId) & 0x7FFFFFFFFFFFFFFFll;
        if (e.type == SDL_FINGERDOWN)
            pointerDown(id, p, true);
        else if (e.type == SDL_FINGERUP)
            pointerUp(id, p);
        else
            pointerMove(id, p);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        for (SDL_GameController*& c : pads_) {
            if (!c) {
                // For this event, which is a device index; in the removal event it is an instance
                // id, hence the look-up there. A failed open leaves the slot empty for a later
                // pad, and with all four slots taken a new pad is not opened.
                c = SDL_GameControllerOpen(e.cdevice.which);
                break;
            }
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        for (SDL_GameController*& c : pads_) {
            if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == e.cdevice.which) {
                SDL_GameControllerClose(c);
                c = nullptr;
            }
        }
        // All pads write to the same fields, so what the removed one was holding cannot be told
        // apart and everything is cleared.
        stickX_ = stickY_ = 0;
        padA_ = padLeft_ = padRight_ = padUp_ = padDown_ = false;
        publishAxes();
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
            stickX_ = deadZone(axisValue(e.caxis.value), DEAD_ZONE);
        else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            stickY_ = -deadZone(axisValue(e.caxis.value), DEAD_ZONE); // SDL's y grows downwards
        else
            break;
        publishAxes();
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
            padA_ = down;
            // A does two jobs: the press is a submit for menus, and the held state is the engine
            // button, published below.
            if (down) input_.pressSubmit();
            break;
        case SDL_CONTROLLER_BUTTON_START:
            if (down) input_.pressSubmit();
            // Start and B leave the axes and the engine button as they were, so they skip
            // publishAxes.
            return;
        case SDL_CONTROLLER_BUTTON_B:
            if (down) input_.pressCancel();
            return;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            padLeft_ = down;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            padRight_ = down;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            padUp_ = down;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            padDown_ = down;
            break;
        default:
            return;
        }
        publishAxes();
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
            releaseAll();
        break;
    default:
        break;
    }
}

} // namespace vl
