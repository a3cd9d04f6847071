// Windows backend: a hidden message-only window of its own, on a thread of its own, registered
// for the device notifications of USB devices (RegisterDeviceNotification); WM_DEVICECHANGE tells
// of each arrival and removal. Its class name is ClassName, so that a test can find the window.
#include "platform/hotplug/usbHotplug.h"

#include <windows.h>

#include <dbt.h>

#include <future>
#include <thread>

namespace hotplug {

namespace {

constexpr wchar_t ClassName[] = L"LumetoUsbHotplugWatch";
// The device interface class of USB devices (GUID_DEVINTERFACE_USB_DEVICE).
constexpr GUID UsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

}  // namespace

struct UsbWatch::Impl {
    Changed changed;
    HWND window = nullptr;
    std::thread thread;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
            if (auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                impl->changed();
            return TRUE;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // On the watch's thread: the window and its registration; false when either fails.
    bool open(HDEVNOTIFY& notification)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = ClassName;
        RegisterClassExW(&windowClass);  // fails harmlessly when a watch registered it before
        window = CreateWindowExW(0, ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
        if (window == nullptr)
            return false;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = UsbDeviceInterface;
        notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (notification == nullptr) {
            DestroyWindow(window);
            window = nullptr;
            return false;
        }
        return true;
    }

    void run(std::promise<bool>& opened)
    {
        HDEVNOTIFY notification = nullptr;
        const bool ok = open(notification);
        opened.set_value(ok);
        if (!ok)
            return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        UnregisterDeviceNotification(notification);
    }

    ~Impl()
    {
        if (!thread.joinable())
            return;
        if (window != nullptr)
            PostMessageW(window, WM_CLOSE, 0, 0);
        thread.join();
    }
};

UsbWatch::UsbWatch(Changed changed)
    : impl_(std::make_unique<Impl>())
{
    impl_->changed = std::move(changed);
    std::promise<bool> opened;
    std::future<bool> started = opened.get_future();
    impl_->thread = std::thread([this, &opened] { impl_->run(opened); });
    if (!started.get()) {
        impl_->thread.join();
        impl_->window = nullptr;
    }
}

UsbWatch::~UsbWatch() = default;

bool UsbWatch::watching() const
{
    return impl_->window != nullptr;
}

}  // namespace hotplug
