// The content of the destinations whose screens arrive later: the shell's frame with an
// honest empty state built from the snapshot, never made-up entries.
import { Boxes, Download, House, Server, Users } from "lucide-react";
import { EmptyState } from "../foundation/controls";
import { isActiveJob, type AppSnapshot } from "../foundation/types";

export function HomeView({ snapshot }: { snapshot: AppSnapshot }) {
  const count = snapshot.instances.length;
  return (
    <section className="home-view" aria-label="홈">
      <div className="home-hero">
        <img src="/version-art/default.svg" alt="" className="home-hero-art" />
        <div className="home-hero-text">
          <p className="eyebrow">Varuno</p>
          <h1>Minecraft를 시작할 준비</h1>
          <p>{count > 0 ? `인스턴스 ${count}개가 준비되어 있습니다.` : "아직 만든 인스턴스가 없습니다."}</p>
        </div>
      </div>
      <EmptyState icon={<House size={28} />} title="홈 위젯을 준비하고 있습니다">
        최근 플레이, 실행 카드와 빠른 작업이 곧 이곳에 표시됩니다.
      </EmptyState>
    </section>
  );
}

export function InstancesView({ snapshot }: { snapshot: AppSnapshot }) {
  const count = snapshot.instances.length;
  return (
    <EmptyState icon={<Boxes size={28} />} title={count > 0 ? `인스턴스 ${count}개` : "인스턴스가 없습니다"}>
      인스턴스 목록과 편집 화면은 다음 업데이트에서 이곳에 표시됩니다.
    </EmptyState>
  );
}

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

export function DownloadsView({ snapshot }: { snapshot: AppSnapshot }) {
  const active = snapshot.jobs.filter(isActiveJob).length;
  return (
    <EmptyState
      icon={<Download size={28} />}
      title={active > 0 ? `진행 중인 작업 ${active}개` : "진행 중인 다운로드가 없습니다"}
    >
      작업 목록과 다운로드 대기열은 다음 업데이트에서 이곳에 표시됩니다.
    </EmptyState>
  );
}
