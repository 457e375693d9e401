// The view 서버 until its screens arrive: the shell's frame with an honest empty state built
// from the snapshot, never made-up entries.
import { Server } from "lucide-react";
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
