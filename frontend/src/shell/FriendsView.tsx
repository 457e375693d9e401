// The view 친구: the friends page over the page-wide friends state.
import { activeAccount } from "../accounts/skinHead";
import { FriendsPage } from "../friends/FriendsPage";
import type { SocialConnection } from "../friends/useSocialView";
import type { AppSnapshot, Instance } from "../foundation/types";

export interface FriendsViewProps {
  connection: SocialConnection;
  snapshot: AppSnapshot;
  onPlay: (instance: Instance) => void;
}

export function FriendsView({ connection, snapshot, onPlay }: FriendsViewProps) {
  return (
    <FriendsPage
      connection={connection}
      instances={snapshot.instances}
      running={snapshot.running}
      accountName={activeAccount(snapshot.accounts, snapshot.active_account_id)?.name}
      onPlay={onPlay}
    />
  );
}
