// One window and its message loop, for the shutdown tests. argv[1]: the window's caption;
// argv[2] "box": the show handler shows two error boxes, as a port in use does.
// Exit code 0 only when run() has returned and the program goes on to its orderly end.
#include <string>

#include "platform/ui/ui.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    ui::Application app(argc, argv);
    app.setTitle("Shutdown probe");
    ui::Form form;
    form.setCaption(argv[1]);
    form.setOuterBounds({100, 100, 300, 120});
    ui::Timer tick(20, true);  // a running tick must not hold up the end
    tick.onTimer([] {});
    const bool boxes = argc > 2 && std::string(argv[2]) == "box";
    form.onShow([&] {
        if (boxes) {
            ui::showError("first");   // closed by the termination request
            ui::showError("second");  // must not open any more
        }
    });
    app.run(form);
    return app.terminating() ? 0 : 3;
}
