// An image button as a user meets it: a click on its image writes where in the image
// the click fell (thousandths of the image's width and height) into the button's
// coordinates, which the saved form keeps.
#include <regex>

#include "../../support/pws_test_bmp.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

class ImageButtonOnScreen : public ScreenTest {};

TEST_F(ImageButtonOnScreen, AClickOnTheImageIsWrittenAsThePlaceInTheImage) {
    // 40 x 20 pixels: the left half pink, the right half yellow; the button is larger,
    // so the image sits in the middle of its face.
    const std::string image =
        pwstest::base64_text(pwstest::make_bmp24(40, 20, [](int x, int) { return x < 20 ? kPink : kYellow; }));
    ASSERT_FALSE(image.empty());
    // The button saves the form: the click is written first, then the form is saved
    // with it (a second button could meet the viewer locked while the first one's
    // action runs).
    Start({WriteForm("image.frm",
                     "version = \"4.0.1\";\npage1 = new page\n{\n"
                     "     img = new data { mimetype = \"image/bmp\"; mimedata = \"" + image + "\"; }\n"
                     "     pick = new button { type = \"save\"; image = \"img\"; size = [\"12\", \"4\"]; }\n}\n")});
    const Box pink = Find(kPink, "image_button");
    ASSERT_EQ(pink.width, 20) << pink << Picture("image_button_size");
    ASSERT_EQ(pink.height, 20) << pink;
    // Ten pixels right and five down from the image's corner: a quarter of its width
    // and of its height.
    Click(pink.x + 10, pink.y + 5);
    std::vector<TopWindow> dialogs;
    ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) << Picture("image_dialog") << Said();
    ASSERT_TRUE(WaitDrawn(dialogs.front().id));
    MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
    Type("clicked");
    Key(XK_Return);
    const std::string saved = root_ + "/d/clicked.frm";
    std::smatch m;
    const std::regex coordinates("coordinates\\s*=\\s*\\[\\s*\"(\\d+)\"\\s*,\\s*\"(\\d+)\"");
    std::string text;
    ASSERT_TRUE(WaitUntil([&] {
        text = read_file(saved);
        return std::regex_search(text, m, coordinates);
    })) << WholeScreen("image_saved") << Said() << text;
    // Within half a pixel: one pixel is 25 thousandths of the width, 50 of the height.
    EXPECT_NEAR(std::stoi(m[1].str()), 250, 12) << text;
    EXPECT_NEAR(std::stoi(m[2].str()), 250, 25) << text;
}

}  // namespace
}  // namespace screentest
