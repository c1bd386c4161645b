package pws55;

import com.zyr.PWSObject;
import com.zyr.util.VotingMemberImplBase;

/** A voting member in Java: votes its weight, offers what it was given when elected. */
public class JMember extends VotingMemberImplBase {
    public int weight;
    public PWSObject electable;
    public int lost;
    public int seen = -1;

    public JMember(int weight) { this.weight = weight; }

    @Override public int VMCastVote(int election, String topic, PWSObject[] objects) {
        seen = objects == null ? -1 : objects.length;
        return weight;
    }
    @Override public PWSObject VMGetElectedObject(int election) { return electable; }
    @Override public void VMSetElectableObject(PWSObject object) { electable = object; }
    @Override public void VMNotElected(int election) { lost++; }
}
