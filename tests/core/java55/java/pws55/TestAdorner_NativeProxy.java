package pws55;

/** The Java partner of the tests' own C print adorner (class pws55.TestAdorner). */
public class TestAdorner_NativeProxy extends com.zyr.viewer.printing.PrintAdorner_NativeProxy {
}
