// The chosen language end to end: the string module that LoadLanguageLibrary answers
// supplies the texts of a shown error.
#include "state/globals.h"
#include "support/intl_fixture.h"
#include "support/messagebox.h"
#include "support_files/scripted_presenter.h"
#include "xfrm.h"

namespace {

// Runs the path from a language setting to the text on screen: a transform context is opened and
// selected, stringModule is replaced by what LoadLanguageLibrary answers, and a flagged evaluator
// error is shown with that module's texts. The string module and the selected context are global
// state, so TearDown puts the module back and closes the context.
class Language : public IntlTest {
protected:
    void SetUp() override {
        IntlTest::SetUp();
        ASSERT_EQ(EVOPENTFCONTEXT(&contextId, 0x4711, 0), 0);
        ASSERT_EQ(EVSETTFCONTEXT(0, contextId), 0);
    }
    void TearDown() override {
        // ownInstance is also the fallback answer and was not loaded from a catalog, so it must
        // not be freed here.
        if (stringModule != ownInstance) FreeLanguageLibrary(stringModule);
        stringModule = ownInstance;
        EVCLOSETFCONTEXT(contextId, 0);
        IntlTest::TearDown();
    }

    // What the tools do when they start, then an evaluator error shown.
    void startAndShowAnError(ScriptedPresenter &boxes) {
        // The module has to be in place before EVSHOWERROR, which takes the caption and both lines
        // of the text from it.
        stringModule = LoadLanguageLibrary(ownInstance, "QR~XFRML", 22, 24, TransformHelpTopic);
        EVFLAGERROR(3, 33794, nullptr);
        EVSHOWERROR();
        ASSERT_GE(boxes.count(), 1u);
    }

    uint16_t contextId = 0;
};

TEST_F(Language, GermanTextsOnceTheLanguageIsGerman) {
    winIni("sLanguage", "deu");
    ScriptedPresenter boxes;
    startAndShowAnError(boxes);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().caption, "Transformationsfehler");
    EXPECT_EQ(boxes.last().text, "Fehler bei der Auswertung\nNicht genügend Speicher.");
}

TEST_F(Language, MissingCatalogReportsThenEnglishFollows) {
    winIni("sLanguage", "xyz");
    ScriptedPresenter boxes;
    startAndShowAnError(boxes);
    // The first box comes from the failed load and the second from the evaluator error; both are
    // in English.
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Transforms");
    EXPECT_EQ(boxes.boxes()[0].text, "Could not find international language library 'QR~XFRML.XYZ' "
                                     "(reason 2.)  Resorting to U.S. English.");
    EXPECT_EQ(stringModule, ownInstance);
    EXPECT_EQ(boxes.last().caption, "Transform Error");
    EXPECT_EQ(boxes.last().text, "Evaluator failure\nOut of memory.");
}

} // namespace
