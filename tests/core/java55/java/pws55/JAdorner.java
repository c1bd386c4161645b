package pws55;

import com.zyr.IntHolder;
import com.zyr.StringHolder;
import com.zyr.viewer.printing.PrintAdornerImplBase;
import com.zyr.xfdl.formNodeP;

/** A print adorner in Java: a header on the left and the right, a page count below. */
public class JAdorner extends PrintAdornerImplBase {
    public com.zyr.pwx.PWX registry;
    @Override public com.zyr.pwx.PWX GIGetPWX() { return registry; }
    public int finished;

    @Override public int PDStartPrintRun(formNodeP form) { return 41; }
    @Override public void PDGetMetrics(int run, formNodeP page, int textHeight, IntHolder header, IntHolder footer) {
        header.value = 2 * textHeight;
        footer.value = textHeight;
    }
    @Override public void PDGetDecorations(int run, formNodeP page, int sheet, int sheets, StringHolder hl,
                                           StringHolder hc, StringHolder hr, StringHolder fl, StringHolder fc,
                                           StringHolder fr) {
        hl.value = "Run " + run;
        hr.value = "Confidential";
        fc.value = "Sheet " + sheet + " of " + sheets;
    }
    @Override public void PDFinishPrintRun(int run, formNodeP form) { finished = run; }
}
