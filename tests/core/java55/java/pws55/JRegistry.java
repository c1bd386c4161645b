package pws55;

import com.zyr.pwx.PWXImplBase;

/** A registry written in Java that answers nothing, counting the calls it gets. */
public class JRegistry extends PWXImplBase {
    public int calls;
    public int lastScanSubfolders = -1;

    @Override public void PWXRegisterInterface(com.zyr.GenericInterface a0, java.lang.String a1, int a2, int a3, int a4, int a5, java.lang.String[] a6, com.zyr.pwx.PWXCriteriaMatchingHandler a7) { calls++; }
    @Override public void PWXDeregisterInterface(com.zyr.GenericInterface a0) { calls++; }
    @Override public void PWXRegisterInterfaceListener(java.lang.String a0, int a1, com.zyr.pwx.PWXInterfaceListener a2) { calls++; }
    @Override public void PWXDeregisterInterfaceListener(java.lang.String a0, com.zyr.pwx.PWXInterfaceListener a1) { calls++; }
    @Override public com.zyr.GenericInterface PWXLookupInterface(java.lang.String a0, int a1, int a2, java.lang.String[] a3, com.zyr.ShortHolder a4) { calls++; return null; }
    @Override public java.lang.String[] PWXGetInterfaceNameList() { calls++; return null; }
    @Override public void PWXGetInterfaceInstances(java.lang.String a0, int a1, com.zyr.GenericInterfaceArrayHolder a2) { calls++; }
    @Override public void PWXSetInterfaceProperty(com.zyr.GenericInterface a0, java.lang.String a1, int a2, com.zyr.PWSUserData a3, com.zyr.pwx.PWXPropertyLockHolder a4) { calls++; }
    @Override public short PWXGetInterfaceProperty(com.zyr.GenericInterface a0, java.lang.String a1, int a2, com.zyr.PWSUserDataHolder a3, com.zyr.pwx.PWXPropertyLockHolder a4) { calls++; return 0; }
    @Override public void PWXScanForExtensions(java.lang.String a0, boolean a1) { calls++; lastScanSubfolders = a1 ? 1 : 0; }
    @Override public java.lang.String PWXGetInterfaceName(com.zyr.GenericInterface a0) { calls++; return null; }
    @Override public int PWXGetInterfaceVersion(com.zyr.GenericInterface a0) { calls++; return 0; }
    @Override public int PWXGetMinInterfaceVersion(com.zyr.GenericInterface a0) { calls++; return 0; }
    @Override public int PWXGetInterfaceFlags(com.zyr.GenericInterface a0) { calls++; return 0; }
    @Override public java.lang.String[] PWXGetInterfaceCriteriaList(com.zyr.GenericInterface a0) { calls++; return null; }
    @Override public com.zyr.pwx.PWXCriteriaMatchingHandler PWXGetInterfaceCriteriaHandler(com.zyr.GenericInterface a0) { calls++; return null; }
    @Override public void PWXSetInterfaceName(com.zyr.GenericInterface a0, java.lang.String a1) { calls++; }
    @Override public void PWXSetInterfaceVersion(com.zyr.GenericInterface a0, int a1) { calls++; }
    @Override public void PWXSetMinInterfaceVersion(com.zyr.GenericInterface a0, int a1) { calls++; }
    @Override public void PWXSetInterfaceFlags(com.zyr.GenericInterface a0, int a1) { calls++; }
    @Override public void PWXSetInterfaceCriteriaList(com.zyr.GenericInterface a0, java.lang.String[] a1) { calls++; }
    @Override public void PWXSetInterfaceCriteriaHandler(com.zyr.GenericInterface a0, com.zyr.pwx.PWXCriteriaMatchingHandler a1) { calls++; }
    @Override public com.zyr.pwx.PWXInterfaceListener[] PWXGetInterfaceListeners(java.lang.String a0) { calls++; return null; }
    @Override public void PWXRegisterListener(com.zyr.pwx.PWXListener a0, int a1, int a2) { calls++; }
    @Override public void PWXDeregisterListener(com.zyr.pwx.PWXListener a0, int a1) { calls++; }
    @Override public void PWXNotifyListeners(com.zyr.pwx.PWXEvent a0) { calls++; }
    @Override public int PWXGetInterfaceImplementationVersion(com.zyr.GenericInterface a0) { calls++; return 0; }
    @Override public void PWXSetInterfaceImplementationVersion(com.zyr.GenericInterface a0, int a1) { calls++; }
}
