// The content of the destinations whose screens arrive later: the shell's frame with an
// honest empty state built from the snapshot, never made-up entries.
import { Server, Users } from "lucide-react";
import { EmptyState } from "../foundation/controls";
import type { AppSnapshot } from "../foundation/types";

export function ServersView({ snapshot }: { snapshot: AppSnapshot }) {
  const count = snapshot.servers.length;
  return (
    <EmptyState icon={<Server size={28} />} title={count > 0 ? `서버 ${count}개` : "등록된 서버가 없습니다"}>
      서버 만들기와 콘솔은 다음 업데이트에서 이곳에 표시됩니다.
    </EmptyState>
  );
}

export function FriendsView() {
  return (
    <EmptyState icon={<Users size={28} />} title="친구 목록을 준비하고 있습니다">
      친구 코드와 LAN 월드 초대는 다음 업데이트에서 이곳에 표시됩니다.
    </EmptyState>
  );
}
