package pwstest;

import com.zyr.GenericInterfaceImplBase;

/** A Java implementation that writes none of the generic interface's methods itself. */
public class QuietGI extends GenericInterfaceImplBase {
}
